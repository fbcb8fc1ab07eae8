// UDP and multicast market data through the user API object: the UDP login after the TCP
// login, depth over UDP, the forced disconnect and the login again after a TCP drop; the
// group notice 0x3012, the join, 0x3013 back to the front, the filter and the TCP loss;
// the same with the front known only from a name server's answers.
// Skipped until the user API object links its receivers (it then offers them its store).
#include <arpa/inet.h>
#include <string.h>

#include <type_traits>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "MdSubHarness.h"
#include "support/FakeFront.h"
#include "support/FakeUdpFront.h"
#include "support/FrontConversation.h"
#include "support/MulticastSender.h"
#include "support/TestNameServer.h"
#include "support/WaitFor.h"
#include "userapi/OrvexFtdcUserApiImplBase.h"
#include "userapi/UdpMDUserApiImplBase.h"

namespace
{

const bool HOOKED = std::is_base_of<CUdpMDUserApiLink, COrvexFtdcUserApiImplBase>::value;
const char NOT_HOOKED[] = "the user API object does not link its market-data receivers yet";

class CConnSpi : public CRecordingMdSpi
{
public:
	void OnFrontConnected() override { connected++; }
	std::atomic<int> connected{0};
};

COrvexFtdcReqUserLoginField Login()
{
	COrvexFtdcReqUserLoginField login;
	memset(&login, 0, sizeof(login));
	strcpy(login.BrokerID, "9999");
	strcpy(login.UserID, "user01");
	strcpy(login.Password, "secret");
	return login;
}

// MulticastGroupInfo 0x4017, 36 bytes: GroupIP[16], GroupPort (big-endian), SourceIP[16].
std::string GroupNotice(const CMulticastSender &sender)
{
	std::string body("\x40\x17\x00\x24", 4);
	std::string groupIp = sender.GetGroup();
	groupIp.resize(16, '\0');
	uint32_t port = htonl(static_cast<uint32_t>(sender.GetPort()));
	std::string sourceIp = "127.0.0.1";
	sourceIp.resize(16, '\0');
	return body + groupIp + std::string(reinterpret_cast<const char *>(&port), 4) + sourceIp;
}

// A user API that knows no front, only a name server that names the fake front.
COrvexFtdcUserApi *CreateWithNameServer(const CTempDir &dir, bool multicast, const TestNameServer &ns,
					COrvexFtdcUserSpi *spi)
{
	COrvexFtdcUserApi *api = COrvexFtdcUserApi::CreateFtdcUserApi(dir.Prefix().c_str(), true, multicast);
	api->RegisterSpi(spi);
	std::string location = "tcp://127.0.0.1:" + std::to_string(ns.Port());
	api->RegisterNameServer(&location[0]);
	COrvexFtdcNsvcUserInfoField user;
	memset(&user, 0, sizeof(user));
	strcpy(user.BrokerID, "9999");
	strcpy(user.UserID, "user01");
	api->RegisterNsvcUserInfo(&user);
	return api;
}

TEST(UserApiMarketDataHooks, UdpLoginDepthAndReconnectThroughTheUserApi)
{
	if (!HOOKED)
		GTEST_SKIP() << NOT_HOOKED;
	CTempDir dir;
	CFakeFront front;
	CFrontConversation talk(front);
	CFakeUdpFront udp(front.GetPort());
	ASSERT_TRUE(udp.IsOpen());
	CConnSpi spi;
	COrvexFtdcUserApi *api = COrvexFtdcUserApi::CreateFtdcUserApi(dir.Prefix().c_str(), true, false);
	api->RegisterSpi(&spi);
	std::string location = front.GetLocation();
	api->RegisterFront(&location[0]);
	api->Init();
	ASSERT_TRUE(WaitFor([&] { return spi.connected.load() == 1; }));
	COrvexFtdcReqUserLoginField login = Login();
	ASSERT_EQ(api->ReqUserLogin(&login, 1), 0);
	ASSERT_TRUE(WaitFor([&] { return udp.Count(CFakeUdpFront::LoginBytes(77)) >= 1; }));
	int firstPort = udp.LastSenderPort();
	udp.SendTo(DepthRecord({{"InstrumentID", "IF2601"}, {"LastPrice", "1.000"}}));
	ASSERT_TRUE(WaitFor([&] { return spi.DepthCount() == 1; }));
	char *ids[] = {const_cast<char *>("IF2601")};
	EXPECT_EQ(api->SubscribeMarketData(ids, 1), 0);

	front.Drop(0);
	ASSERT_TRUE(WaitFor([&] { return spi.connected.load() == 2; }));
	login = Login();
	ASSERT_EQ(api->ReqUserLogin(&login, 2), 0);
	ASSERT_TRUE(WaitFor([&] {
		return udp.Count(CFakeUdpFront::LoginBytes(77)) >= 2 && udp.LastSenderPort() != firstPort;
	}));
	api->Release();
	// Everything the client sent has been handled before the conversation goes.
	for (int c = 0; c < front.GetConnectionCount(); c++)
		EXPECT_GE(front.WaitForDisconnect(c), 0);
}

TEST(UserApiMarketDataHooks, MulticastGroupNoticeJoinAndChannelReadyThroughTheUserApi)
{
	if (!HOOKED)
		GTEST_SKIP() << NOT_HOOKED;
	std::string why;
	if (!CMulticastSender::ProbeLoopback(&why))
		GTEST_SKIP() << why;
	CTempDir dir;
	CFakeFront front;
	CFrontConversation talk(front);
	CMulticastSender sender("127.0.0.1", 0, CMulticastSender::RandomGroup(), "127.0.0.1");
	CConnSpi spi;
	COrvexFtdcUserApi *api = COrvexFtdcUserApi::CreateFtdcUserApi(dir.Prefix().c_str(), true, true);
	// A delivery runs under the store lock; a request from it takes the API lock.
	spi.onDepth = [api](const COrvexFtdcDepthMarketDataField &) {
		char *more[] = {const_cast<char *>("cu2601")};
		api->SubscribeMarketData(more, 1);
	};
	api->RegisterSpi(&spi);
	std::string location = front.GetLocation();
	api->RegisterFront(&location[0]);
	api->Init();
	ASSERT_TRUE(WaitFor([&] { return spi.connected.load() == 1; }));
	char *ids[] = {const_cast<char *>("IF2601")};
	EXPECT_EQ(api->SubscribeMarketData(ids, 1), 0);
	std::string body = GroupNotice(sender);
	front.SendPackage(0, 0x3012, body);
	ASSERT_TRUE(WaitFor([&] { return IsMember(sender.GetGroup(), "lo"); }));
	sender.Send(DepthRecord({{"InstrumentID", "IF2601"}}));
	ASSERT_TRUE(WaitFor([&] {
		for (const TFrontPackage &p : front.Received())
			if (p.header.TransactionId == 0x3013 && p.body == body)
				return true;
		return false;
	}));
	sender.Send(DepthRecord({{"InstrumentID", "IF2601"}}));
	ASSERT_TRUE(WaitFor([&] { return spi.DepthCount() == 1; }));
	sender.Send(DepthRecord({{"InstrumentID", "cu2601"}}));
	ASSERT_TRUE(WaitFor([&] { return spi.DepthCount() == 2; }));
	front.Drop(0);
	ASSERT_TRUE(WaitFor([&] { return MemberDevices(sender.GetGroup()).empty(); }));
	api->Release();
	// Everything the client sent has been handled before the conversation goes.
	for (int c = 0; c < front.GetConnectionCount(); c++)
		EXPECT_GE(front.WaitForDisconnect(c), 0);
}

TEST(UserApiMarketDataHooks, UdpDepthArrivesWhenTheFrontComesFromANameServer)
{
	if (!HOOKED)
		GTEST_SKIP() << NOT_HOOKED;
	CTempDir dir;
	CFakeFront front;
	CFrontConversation talk(front);
	CFakeUdpFront udp(front.GetPort());
	ASSERT_TRUE(udp.IsOpen());
	TestNameServer ns({{TestNameServer::Reply(7, 1, {{"127.0.0.1", front.GetPort()}}), 0}});
	CConnSpi spi;
	COrvexFtdcUserApi *api = CreateWithNameServer(dir, false, ns, &spi);
	api->Init();
	ASSERT_TRUE(WaitFor([&] { return spi.connected.load() == 1; }));
	COrvexFtdcReqUserLoginField login = Login();
	ASSERT_EQ(api->ReqUserLogin(&login, 1), 0);
	// The receiver made from the answer runs: its login reaches the front, depth comes back.
	ASSERT_TRUE(WaitFor([&] { return udp.Count(CFakeUdpFront::LoginBytes(77)) >= 1; }));
	udp.SendTo(DepthRecord({{"InstrumentID", "IF2601"}, {"LastPrice", "1.000"}}));
	ASSERT_TRUE(WaitFor([&] { return spi.DepthCount() == 1; }));

	// The end of the first exchange and two lost sessions make three failures: the name
	// server is asked again and names the same front.
	front.Drop(0);
	ASSERT_TRUE(WaitFor([&] { return spi.connected.load() == 2; }));
	front.Drop(1);
	ASSERT_TRUE(WaitFor([&] { return spi.connected.load() == 3; }));
	EXPECT_EQ(2, ns.Connections());
	EXPECT_EQ("udpp://127.0.0.1:" + std::to_string(front.GetPort()),
		  static_cast<COrvexFtdcUserApiImplBase *>(api)->GetUdpMDUserApi()->GetFront());
	login = Login();
	ASSERT_EQ(api->ReqUserLogin(&login, 2), 0);
	ASSERT_TRUE(WaitFor([&] { return udp.Count(CFakeUdpFront::LoginBytes(77)) >= 2; }));
	api->Release();
	for (int c = 0; c < front.GetConnectionCount(); c++)
		EXPECT_GE(front.WaitForDisconnect(c), 0);
}

TEST(UserApiMarketDataHooks, MulticastDepthArrivesWhenTheFrontComesFromANameServer)
{
	if (!HOOKED)
		GTEST_SKIP() << NOT_HOOKED;
	std::string why;
	if (!CMulticastSender::ProbeLoopback(&why))
		GTEST_SKIP() << why;
	CTempDir dir;
	CFakeFront front;
	CFrontConversation talk(front);
	CMulticastSender sender("127.0.0.1", 0, CMulticastSender::RandomGroup(), "127.0.0.1");
	TestNameServer ns({{TestNameServer::Reply(7, 1, {{"127.0.0.1", front.GetPort()}}), 0}});
	CConnSpi spi;
	COrvexFtdcUserApi *api = CreateWithNameServer(dir, true, ns, &spi);
	api->Init();
	ASSERT_TRUE(WaitFor([&] { return spi.connected.load() == 1; }));
	char *ids[] = {const_cast<char *>("IF2601")};
	EXPECT_EQ(api->SubscribeMarketData(ids, 1), 0);
	front.SendPackage(0, 0x3012, GroupNotice(sender));
	ASSERT_TRUE(WaitFor([&] { return IsMember(sender.GetGroup(), "lo"); }));
	// The first datagram only makes the channel ready; the next ones are delivered.
	ASSERT_TRUE(WaitFor([&] {
		sender.Send(DepthRecord({{"InstrumentID", "IF2601"}}));
		return WaitFor([&] { return spi.DepthCount() >= 1; }, 100);
	}));
	api->Release();
	for (int c = 0; c < front.GetConnectionCount(); c++)
		EXPECT_GE(front.WaitForDisconnect(c), 0);
}

} // namespace
