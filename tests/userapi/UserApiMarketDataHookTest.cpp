// UDP and multicast market data through the user API object: the UDP login after the TCP
// login, depth over UDP, the forced disconnect and the login again after a TCP drop; the
// group notice 0x3012, the join, 0x3013 back to the front, the filter and the TCP loss;
// the same with the front known only from a name server's answers.
// Skipped until the user API object links its receivers (it then offers them its store).
#include <arpa/inet.h>
#include <string.h>

#include <chrono>
#include <thread>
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
#include "ptopudpchannelprotocol/PTOPUdpSessionConnecter.h"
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

// A fake front with its UDP side.
struct CUdpFront
{
	CUdpFront() : talk(tcp), udp(tcp.GetPort()) {}
	// Every login from now on is answered with this session id.
	void AnswerLoginsWith(int sessionId)
	{
		TLoginScript script;
		script.sessionId = sessionId;
		talk.SetLogin(script);
	}
	int UdpLogins(int sessionId) { return udp.Count(CFakeUdpFront::LoginBytes(sessionId)); }

	CFakeFront tcp;
	CFrontConversation talk;
	CFakeUdpFront udp;
};

// Logs in (the fronts answer with sessionId) and waits for the UDP login of that session at
// either front; false when none came. *tcpAtA tells which front took the TCP login.
bool LogInAndWaitForTheUdpLogin(COrvexFtdcUserApi *api, CUdpFront &a, CUdpFront &b, int sessionId,
                                bool *tcpAtA)
{
	a.AnswerLoginsWith(sessionId);
	b.AnswerLoginsWith(sessionId);
	size_t before = a.talk.Logins().size() + b.talk.Logins().size();
	size_t beforeA = a.talk.Logins().size();
	COrvexFtdcReqUserLoginField login = Login();
	if (api->ReqUserLogin(&login, sessionId) != 0)
		return false;
	if (!WaitFor([&] { return a.talk.Logins().size() + b.talk.Logins().size() > before; }))
		return false;
	*tcpAtA = a.talk.Logins().size() > beforeA;
	return WaitFor([&] { return a.UdpLogins(sessionId) + b.UdpLogins(sessionId) > 0; });
}

TEST(UserApiMarketDataHooks, UdpLoginGoesToTheFrontCarryingTheTcpSession)
{
	if (!HOOKED)
		GTEST_SKIP() << NOT_HOOKED;
	CTempDir dir;
	CUdpFront a;
	CUdpFront b;
	ASSERT_TRUE(a.udp.IsOpen() && b.udp.IsOpen());
	CConnSpi spi;
	COrvexFtdcUserApi *api =
		COrvexFtdcUserApi::CreateFtdcUserApi(dir.Prefix().c_str(), true, false);
	api->RegisterSpi(&spi);
	std::string locationA = a.tcp.GetLocation();
	std::string locationB = b.tcp.GetLocation();
	api->RegisterFront(&locationA[0]);
	api->RegisterFront(&locationB[0]);
	api->Init();
	for (int round = 0; round < 8; round++) {
		ASSERT_TRUE(WaitFor([&] { return spi.connected.load() == round + 1; }))
			<< "round " << round;
		int sessionId = 100 + round;
		bool tcpAtA = false;
		ASSERT_TRUE(LogInAndWaitForTheUdpLogin(api, a, b, sessionId, &tcpAtA)) << "round " << round;
		CUdpFront &tcpFront = tcpAtA ? a : b;
		CUdpFront &other = tcpAtA ? b : a;
		EXPECT_GE(tcpFront.UdpLogins(sessionId), 1) << "round " << round;
		EXPECT_EQ(other.UdpLogins(sessionId), 0) << "round " << round;
		tcpFront.tcp.Drop(tcpFront.tcp.GetConnectionCount() - 1);
	}
	api->Release();
}

// Re-logins on the one front: the UDP session lost with each TCP one is opened again at once
// and its login goes out with the TCP login's answer, not on the next ticks of the 1-s timers
// (about two seconds late); depth comes over UDP again every time.
TEST(UserApiMarketDataHooks, UdpLoginFollowsEveryReLoginOnTheSameFrontAtOnce)
{
	if (!HOOKED)
		GTEST_SKIP() << NOT_HOOKED;
	CTempDir dir;
	CUdpFront front;
	ASSERT_TRUE(front.udp.IsOpen());
	CConnSpi spi;
	COrvexFtdcUserApi *api =
		COrvexFtdcUserApi::CreateFtdcUserApi(dir.Prefix().c_str(), true, false);
	api->RegisterSpi(&spi);
	std::string location = front.tcp.GetLocation();
	api->RegisterFront(&location[0]);
	api->Init();
	for (int round = 0; round < 5; round++) {
		ASSERT_TRUE(WaitFor([&] { return spi.connected.load() == round + 1; }))
			<< "round " << round;
		int sessionId = 300 + round;
		front.AnswerLoginsWith(sessionId);
		COrvexFtdcReqUserLoginField login = Login();
		auto asked = std::chrono::steady_clock::now();
		ASSERT_EQ(api->ReqUserLogin(&login, round + 1), 0);
		ASSERT_TRUE(WaitFor([&] { return front.UdpLogins(sessionId) >= 1; })) << "round " << round;
		TUdpDatagram udpLogin;
		ASSERT_TRUE(front.udp.FindFirst(CFakeUdpFront::LoginBytes(sessionId), &udpLogin));
		auto delay = std::chrono::duration_cast<std::chrono::milliseconds>(udpLogin.receivedAt - asked);
		EXPECT_LT(delay.count(), 200) << "round " << round;
		front.udp.SendTo(DepthRecord({{"InstrumentID", "IF2601"}}), udpLogin.senderPort);
		ASSERT_TRUE(WaitFor([&] { return spi.DepthCount() == static_cast<size_t>(round + 1); }))
			<< "round " << round;
		// A UDP session that ends sooner after it opened is opened again on the timer only
		// (the factory tests show that rule): this one has lived longer when the TCP one goes.
		std::this_thread::sleep_until(udpLogin.receivedAt +
		                              std::chrono::milliseconds(PTOPUDP_CONNECT_INTERVAL_MS + 200));
		front.tcp.Drop(front.tcp.GetConnectionCount() - 1);
	}
	api->Release();
}

TEST(UserApiMarketDataHooks, UdpLoginFollowsTheTcpSessionWhenANameServerMovesIt)
{
	if (!HOOKED)
		GTEST_SKIP() << NOT_HOOKED;
	CTempDir dir;
	CUdpFront a;
	CUdpFront b;
	ASSERT_TRUE(a.udp.IsOpen() && b.udp.IsOpen());
	TestNameServer ns({{TestNameServer::Reply(7, 1, {{"127.0.0.1", a.tcp.GetPort()}}), 0}});
	CConnSpi spi;
	COrvexFtdcUserApi *api = CreateWithNameServer(dir, false, ns, &spi);
	api->Init();
	ASSERT_TRUE(WaitFor([&] { return spi.connected.load() == 1; }));
	bool tcpAtA = false;
	ASSERT_TRUE(LogInAndWaitForTheUdpLogin(api, a, b, 101, &tcpAtA));
	EXPECT_TRUE(tcpAtA);
	EXPECT_EQ(a.UdpLogins(101), 1);

	// The end of the first exchange and two lost sessions make three failures: the name
	// server is asked again and now names B only. Its answer waits until the UDP session,
	// lost with the TCP one, has been opened again (towards A, the front of the last TCP
	// session).
	ns.SetReply({{TestNameServer::Reply(7, 1, {{"127.0.0.1", b.tcp.GetPort()}}), 0}});
	ns.HoldAnswer(true);
	a.tcp.Drop(0);
	ASSERT_TRUE(WaitFor([&] { return spi.connected.load() == 2; }));
	a.tcp.Drop(1);
	ASSERT_TRUE(WaitFor([&] { return ns.Requests().size() == 2; }));
	CUdpMDUserApiImplBase *udp = static_cast<COrvexFtdcUserApiImplBase *>(api)->GetUdpMDUserApi();
	WaitFor([&] { return udp->GetSessionCount() == 0; }, 1000);
	ASSERT_TRUE(WaitFor([&] { return udp->GetSessionCount() == 1; }));
	ns.HoldAnswer(false);

	ASSERT_TRUE(WaitFor([&] { return spi.connected.load() == 3; }));
	EXPECT_EQ(b.tcp.GetConnectionCount(), 1);
	ASSERT_TRUE(LogInAndWaitForTheUdpLogin(api, a, b, 102, &tcpAtA));
	EXPECT_FALSE(tcpAtA);
	EXPECT_GE(b.UdpLogins(102), 1);
	EXPECT_EQ(a.UdpLogins(102), 0);
	EXPECT_EQ("udpp://127.0.0.1:" + std::to_string(b.tcp.GetPort()), udp->GetFront());
	api->Release();
}

// The first name-server answer makes the multicast receiver on the API thread while a
// program thread subscribes through it (a data race under ThreadSanitizer when the receiver
// is not published whole).
TEST(UserApiMarketDataHooks, MulticastReceiverMadeByANameServerAnswerIsSafeForSubscribingThreads)
{
	if (!HOOKED)
		GTEST_SKIP() << NOT_HOOKED;
	CTempDir dir;
	CFakeFront front;
	CFrontConversation talk(front);
	TestNameServer ns({{TestNameServer::Reply(7, 1, {{"127.0.0.1", front.GetPort()}}), 0}});
	CConnSpi spi;
	COrvexFtdcUserApi *api = CreateWithNameServer(dir, true, ns, &spi);
	api->Init();
	std::atomic<bool> stop{false};
	std::thread subscriber([&] {
		char *ids[] = {const_cast<char *>("IF2601")};
		while (!stop.load() && spi.connected.load() == 0)
			api->SubscribeMarketData(ids, 1);
	});
	bool connected = WaitFor([&] { return spi.connected.load() == 1; });
	stop = true;
	subscriber.join();
	ASSERT_TRUE(connected);
	char *ids[] = {const_cast<char *>("IF2601")};
	EXPECT_EQ(api->SubscribeMarketData(ids, 1), 0);
	api->Release();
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
