// Release called from a market-data callback on a receiver's thread (UDP or multicast), as
// on the API thread: refused with the same line, the object goes on delivering on that very
// thread, and a Release from the program's thread then frees everything.
#include <arpa/inet.h>
#include <string.h>

#include <memory>
#include <ostream>

#include <gtest/gtest.h>

#include "support/StdoutCapture.h"
#include "support/TempDir.h"
#include "MdSubHarness.h"
#include "support/FrontConversation.h"
#include "support/FrontWithUdpSide.h"
#include "support/MulticastSender.h"
#include "support/WaitFor.h"

namespace
{

enum class EReceiver { Udp, Multicast };

struct TReceiverCase
{
	const char *name;
	EReceiver receiver;
};

// The listed parameter is the case's name, not the struct's bytes.
void PrintTo(const TReceiverCase &c, std::ostream *os)
{
	*os << c.name;
}

class CReleasingSpi : public CRecordingMdSpi
{
public:
	void OnFrontConnected() override { connected++; }
	std::atomic<int> connected{0};
};

class ReleaseFromReceiverCallback : public testing::TestWithParam<TReceiverCase>
{
protected:
	void SetUp() override
	{
		bool multicast = GetParam().receiver == EReceiver::Multicast;
		std::string why;
		if (multicast && !CMulticastSender::ProbeLoopback(&why))
			GTEST_SKIP() << why;
		if (multicast) {
			m_sender.reset(new CMulticastSender("127.0.0.1", 0, CMulticastSender::RandomGroup(), "127.0.0.1"));
		} else {
			ASSERT_TRUE(m_fronts.IsOpen()) << "no port was free for both TCP and UDP";
			m_udp = &m_fronts.Udp();
		}
		m_api = COrvexFtdcUserApi::CreateFtdcUserApi(m_dir.Prefix().c_str(), true, multicast);
		m_api->RegisterSpi(&m_spi);
		std::string location = m_front.GetLocation();
		m_api->RegisterFront(&location[0]);
		m_api->Init();
	}

	// Logged in, and the receiver takes what the front sends it.
	void Connect()
	{
		ASSERT_TRUE(WaitFor([&] { return m_spi.connected.load() == 1; }));
		COrvexFtdcReqUserLoginField login;
		memset(&login, 0, sizeof(login));
		strcpy(login.BrokerID, "9999");
		strcpy(login.UserID, "user01");
		ASSERT_EQ(m_api->ReqUserLogin(&login, 1), 0);
		if (m_udp != nullptr) {
			ASSERT_TRUE(WaitFor([&] { return m_udp->Count(CFakeUdpFront::LoginBytes(77)) >= 1; }));
			return;
		}
		char *ids[] = {const_cast<char *>("IF2601")};
		ASSERT_EQ(m_api->SubscribeMarketData(ids, 1), 0);
		// MulticastGroupInfo 0x4017, 36 bytes: GroupIP[16], GroupPort (big-endian), SourceIP[16].
		std::string body("\x40\x17\x00\x24", 4);
		std::string groupIp = m_sender->GetGroup();
		groupIp.resize(16, '\0');
		uint32_t port = htonl(static_cast<uint32_t>(m_sender->GetPort()));
		std::string sourceIp = "127.0.0.1";
		sourceIp.resize(16, '\0');
		body += groupIp + std::string(reinterpret_cast<const char *>(&port), 4) + sourceIp;
		m_front.SendPackage(0, 0x3012, body);
		ASSERT_TRUE(WaitFor([&] { return IsMember(m_sender->GetGroup(), "lo"); }));
		// The first datagram from the sender only makes the channel ready.
		m_sender->Send(DepthRecord({{"InstrumentID", "IF2601"}}));
		ASSERT_TRUE(WaitFor([&] {
			for (const TFrontPackage &p : m_front.Received())
				if (p.header.TransactionId == 0x3013)
					return true;
			return false;
		}));
	}

	void SendDepth()
	{
		std::string record = DepthRecord({{"InstrumentID", "IF2601"}, {"LastPrice", "1.000"}});
		if (m_udp != nullptr)
			m_udp->SendTo(record);
		else
			m_sender->Send(record);
	}

	CTempDir m_dir;
	CFrontWithUdpSide m_fronts;
	CFakeFront &m_front = m_fronts.Tcp();
	CFrontConversation m_talk{m_front};
	CFakeUdpFront *m_udp = nullptr; // the UDP side of m_fronts, for the UDP receiver
	std::unique_ptr<CMulticastSender> m_sender;
	CReleasingSpi m_spi;
	COrvexFtdcUserApi *m_api = nullptr;
};

TEST_P(ReleaseFromReceiverCallback, IsRefusedWithALineAndTheReceiverGoesOnUntilTheProgramReleases)
{
	std::atomic<bool> asked{false};
	m_spi.onDepth = [&](const COrvexFtdcDepthMarketDataField &) {
		if (!asked.exchange(true))
			m_api->Release();
	};
	ASSERT_NO_FATAL_FAILURE(Connect());
	CStdoutCapture capture;
	SendDepth();
	ASSERT_TRUE(WaitFor([&] { return m_spi.DepthCount() == 1; }));
	SendDepth();
	ASSERT_TRUE(WaitFor([&] { return m_spi.DepthCount() == 2; }));
	EXPECT_EQ(capture.Text(),
		  "COrvexFtdcUserApiImplBase::Release: called from a callback, refused\n");
	m_api->Release();
}

INSTANTIATE_TEST_SUITE_P(Receivers, ReleaseFromReceiverCallback,
			 testing::Values(TReceiverCase{"Udp", EReceiver::Udp},
					 TReceiverCase{"Multicast", EReceiver::Multicast}),
			 [](const testing::TestParamInfo<TReceiverCase> &c) { return std::string(c.param.name); });

} // namespace
