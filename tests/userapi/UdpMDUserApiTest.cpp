// The UDP market-data receiver against the fake front's UDP side on loopback, on a clock the
// test moves: the login datagram and its repetition, the loss of the UDP session, the forced
// disconnect, and the depth merge with the store.
#include <float.h>
#include <string.h>

#include <gtest/gtest.h>

#include "MdSubHarness.h"
#include "event/SelectReactor.h"
#include "event/TimerHeap.h"
#include "support/FrontWithUdpSide.h"
#include "support/StdoutCapture.h"
#include "support/TempDir.h"
#include "support/UdpPeer.h"
#include "support/WaitFor.h"
#include "userapi/UdpMDUserApiImplBase.h"

namespace
{

// An event id nobody handles: a synchronous one returns once the receiver's loop took it.
const int EVENT_TEST_BARRIER = 0x7E57;

// The UDP peer is the front itself, never the proxy in front of it: a proxy and its user and
// password are neither in the UDP location nor counted in its 63 characters.
TEST(UdpLocation, FormedFromTheFrontsOwnHostAndPortAndRefusedOnlyWhenThatIsTooLong)
{
	const std::string longHost(60, 'h');
	const std::string socks5 =
		"socks5://127.0.0.1:42069/trader01:s3cr3t-pass-word@proxy-01.example.com:39401";
	const std::string longSocks5 =
		"socks5://" + longHost + ":42069/trader01:s3cr3t@proxy-01.example.com:39401";
	const std::string longTcp = "tcp://" + longHost + ":4000";
	struct
	{
		std::string front;
		const char *udp; // null: no UDP peer
		bool accepted;   // by RegisterFront of a user API with UDP market data
	} cases[] = {
		{"tcp://127.0.0.1:41205", "udpp://127.0.0.1:41205", true},
		{"ssl://front.example:9443", "udpp://front.example:9443", true},
		{"tcp://127.0.0.1:41205/path", "udpp://127.0.0.1:41205", true},
		{"socks4://127.0.0.1:42069/proxy-01.example.com:39401", "udpp://127.0.0.1:42069", true},
		{"socks4a://front.example:42069/proxy.example:39401", "udpp://front.example:42069", true},
		{socks5, "udpp://127.0.0.1:42069", true},
		{"nocolon", nullptr, true},
		{"tcp://127.0.0.1", nullptr, true},
		{"tcp://127.0.0.1:", nullptr, true},
		{"tcp://127.0.0.1:0", nullptr, true},
		{"tcp://127.0.0.1:12ab", nullptr, true},
		// 64 characters would be formed: more than the 63 a location keeps.
		{"tcp://a-very-long-host-name-for-a-front.example.invalid.test:12", nullptr, false},
		{longTcp, nullptr, false},
		{longSocks5, nullptr, false},
	};
	CTempDir dir;
	for (const auto &c : cases) {
		char udp[64];
		memset(udp, 'x', sizeof(udp));
		bool made = CUdpMDUserApiImplBase::MakeUdpLocation(c.front.c_str(), udp, sizeof(udp));
		EXPECT_EQ(made, c.udp != nullptr) << c.front;
		if (made && c.udp != nullptr) {
			EXPECT_STREQ(udp, c.udp) << c.front;
		}
		COrvexFtdcUserApi *api =
			COrvexFtdcUserApi::CreateFtdcUserApi(dir.Prefix().c_str(), true, false);
		std::string printed;
		{
			CStdoutCapture capture;
			std::string front = c.front;
			api->RegisterFront(&front[0]);
			printed = capture.Text();
		}
		api->Release();
		EXPECT_EQ(printed.find("its UDP location would be longer than 63") == std::string::npos,
		          c.accepted)
			<< c.front << ": " << printed;
		EXPECT_EQ(printed.find("s3cr3t"), std::string::npos) << printed;
	}
}

// Counts the timers of a loop on the loop's own thread (removed ones go when they fall due).
// Not the loop's handler: its end, on the test's thread, must not touch the loop's timers.
class CTimerCount : public CEventHandler
{
public:
	explicit CTimerCount(CReactor *loop) : CEventHandler(nullptr), m_loop(loop) {}
	int HandleEvent(int, unsigned int, void *) override { return m_loop->GetTimerHeap()->GetNodeCount(); }

private:
	CReactor *m_loop;
};

class UdpMDReceiver : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_TRUE(m_fronts.IsOpen()) << "no port was free for both TCP and UDP";
		m_udpFront = &m_fronts.Udp();
		m_udpFront->SetAnswerLogin(false);
		m_link.spi = &m_spi;
		m_reactor = new CSelectReactor;
		m_api = new CUdpMDUserApiImplBase(m_reactor);
		char location[64];
		ASSERT_TRUE(CUdpMDUserApiImplBase::MakeUdpLocation(m_fronts.Tcp().GetLocation().c_str(), location,
								   sizeof(location)));
		m_api->RegisterFront(location);
		m_api->RegFtdcTcpUserApiImpl(&m_link);
		m_spi.onDepth = [this](const COrvexFtdcDepthMarketDataField &) {
			if (!m_reactor->IsCurrentThread())
				m_offThread++;
		};
		m_api->Init();
		ASSERT_TRUE(WaitForSession());
	}
	void TearDown() override
	{
		if (m_api != nullptr)
			m_api->Release();
		EXPECT_EQ(m_offThread.load(), 0);
	}

	// Every datagram already queued for the receiver and every timer already due have been
	// handled, and what it sent has reached the front. The loop drains its events in one
	// go, so a new pass is told by the clock it reads after each wait: three of them, a
	// millisecond apart, and the last pass has polled after this call began.
	void Settle()
	{
		for (int i = 0; i < 3; i++) {
			m_clock.Advance(1);
			unsigned int now = static_cast<unsigned int>(m_clock.GetMonotonicMs());
			ASSERT_TRUE(WaitFor([&] { return m_reactor->GetClockTimestamp() == now; }));
		}
		m_api->SendEvent(EVENT_TEST_BARRIER, 0, nullptr);
		ASSERT_TRUE(m_udpFront->Flush());
	}
	// Moves the clock one login period and lets the receiver act on it.
	void Tick()
	{
		m_clock.Advance(UDPMD_LOGIN_INTERVAL_MS);
		Settle();
	}
	// The session counts before the loop has finished opening it (a login asked for
	// meanwhile would go out twice, as pending and as asked): the barrier waits for the rest.
	bool WaitForSession(int timeoutMs = 20000)
	{
		if (!WaitFor([&] { return m_api->GetSessionCount() == 1; }, timeoutMs))
			return false;
		m_api->SendEvent(EVENT_TEST_BARRIER, 0, nullptr);
		return true;
	}
	// The loss of a UDP session is followed by a new one a second later.
	bool WaitForNewSession()
	{
		for (int i = 0; i < 50; i++) {
			m_clock.Advance(UDPMD_LOGIN_INTERVAL_MS);
			if (WaitForSession(100))
				return true;
		}
		return false;
	}
	int TimerCount()
	{
		CTimerCount count(m_reactor);
		return m_reactor->SendEvent(&count, EVENT_TEST_BARRIER, 0, nullptr);
	}
	void SendRecord(const std::string &record) { ASSERT_TRUE(m_udpFront->SendTo(record)); }
	// Delivers a record and waits for it.
	void Deliver(const std::string &record, const std::string &instrument)
	{
		size_t before = m_spi.DepthOf(instrument).size();
		SendRecord(record);
		ASSERT_TRUE(WaitFor([&] { return m_spi.DepthOf(instrument).size() == before + 1; }));
	}

	CFrontWithUdpSide m_fronts; // on the real clock; only the TCP front's port number is used
	CHandClock m_clock;
	CFakeUdpFront *m_udpFront = nullptr; // the UDP side of m_fronts
	CTestLink m_link;
	CRecordingMdSpi m_spi;
	CSelectReactor *m_reactor = nullptr;
	CUdpMDUserApiImplBase *m_api = nullptr;
	std::atomic<int> m_offThread{0};
};

TEST_F(UdpMDReceiver, LoginDatagramRepeatsEverySecondUntilTheFrontAnswers)
{
	// Worked by hand: the marker 0x60, "0x00003000", the id in decimal, '~'.
	const std::string login("`0x00003000123~", 15);
	ASSERT_EQ(CFakeUdpFront::LoginBytes(123), login);
	m_api->ReqUdpUserLogin(123);
	ASSERT_TRUE(WaitFor([&] { return m_udpFront->Count(login) >= 1; }));
	Tick();
	Tick();
	EXPECT_GE(m_udpFront->Count(login), 3);
	for (const TUdpDatagram &datagram : m_udpFront->Received())
		if (datagram.bytes[0] != '\x01') {
			EXPECT_EQ(datagram.bytes, login);
		}

	m_udpFront->SetAnswerLogin(true);
	int before = m_udpFront->Count(login);
	m_clock.Advance(UDPMD_LOGIN_INTERVAL_MS);
	ASSERT_TRUE(WaitFor([&] { return m_udpFront->Count(login) > before; }));
	Settle();
	int answered = m_udpFront->Count(login);
	for (int i = 0; i < 3; i++)
		Tick();
	EXPECT_EQ(m_udpFront->Count(login), answered);
}

TEST_F(UdpMDReceiver, NothingGoesOutBeforeTheTcpLogin)
{
	Tick();
	Tick();
	for (const TUdpDatagram &datagram : m_udpFront->Received())
		EXPECT_EQ(datagram.bytes[0], '\x01') << "sent " << datagram.bytes;
}

TEST_F(UdpMDReceiver, LostUdpSessionResumesTheLoginWithTheSameIdFromANewPort)
{
	m_udpFront->SetAnswerLogin(true);
	const std::string login = CFakeUdpFront::LoginBytes(77);
	m_api->ReqUdpUserLogin(77);
	ASSERT_TRUE(WaitFor([&] { return m_udpFront->Count(login) == 1; }));
	int firstPort = m_udpFront->LastSenderPort();
	Settle();

	// An empty datagram fails the channel's read: the session is lost.
	ASSERT_TRUE(m_udpFront->SendTo(std::string(), firstPort));
	ASSERT_TRUE(WaitFor([&] { return m_api->GetSessionCount() == 0; }));
	// The login timer runs while there is no session: nothing may touch the old one.
	Tick();
	ASSERT_TRUE(WaitForNewSession());
	// It goes out on the new session as it opens; the timer may repeat it until the
	// answer is read.
	ASSERT_TRUE(WaitFor([&] { return m_udpFront->Count(login) >= 2; }));
	EXPECT_NE(m_udpFront->LastSenderPort(), firstPort);
	Settle();
	int answered = m_udpFront->Count(login);
	Tick();
	EXPECT_EQ(m_udpFront->Count(login), answered) << "answered again: no more repetition";
}

// A UDP session lost after it lived the connect interval is opened again at once, and the
// login still unanswered goes out on it then, not on the next tick of either 1-s timer.
TEST_F(UdpMDReceiver, UnansweredLoginGoesOutAsSoonAsTheSessionIsOpenedAgain)
{
	const std::string login = CFakeUdpFront::LoginBytes(91);
	Tick(); // the session has lived the connect interval
	m_api->ReqUdpUserLogin(91);
	ASSERT_TRUE(WaitFor([&] { return m_udpFront->Count(login) == 1; }));
	int firstPort = m_udpFront->LastSenderPort();

	ASSERT_TRUE(m_udpFront->SendTo(std::string(), firstPort));
	// The clock stands still: no timer sends it.
	ASSERT_TRUE(WaitFor([&] { return m_udpFront->Count(login) == 2; }));
	EXPECT_NE(m_udpFront->LastSenderPort(), firstPort);
}

TEST_F(UdpMDReceiver, LoginTimerEndsWithTheAnswerAndRunsAgainForTheNextSession)
{
	EXPECT_EQ(TimerCount(), 1);
	m_udpFront->SetAnswerLogin(true);
	const std::string login = CFakeUdpFront::LoginBytes(78);
	m_api->ReqUdpUserLogin(78);
	ASSERT_TRUE(WaitFor([&] { return m_udpFront->Count(login) == 1; }));
	Settle();
	Tick();
	EXPECT_EQ(TimerCount(), 0) << "answered: nothing left to wake the loop";

	// The session lived the connect interval: the next opens at once, with the login, which
	// goes unanswered now and is repeated.
	m_udpFront->SetAnswerLogin(false);
	int firstPort = m_udpFront->LastSenderPort();
	ASSERT_TRUE(m_udpFront->SendTo(std::string(), firstPort));
	ASSERT_TRUE(WaitFor([&] { return m_udpFront->Count(login) == 2; }));
	EXPECT_NE(m_udpFront->LastSenderPort(), firstPort);
	EXPECT_EQ(TimerCount(), 1);
	Tick();
	EXPECT_EQ(m_udpFront->Count(login), 3);
}

TEST_F(UdpMDReceiver, ForcedDisconnectStopsTheLoginUntilTheNextTcpLogin)
{
	const std::string first = CFakeUdpFront::LoginBytes(55);
	m_api->ReqUdpUserLogin(55);
	ASSERT_TRUE(WaitFor([&] { return m_udpFront->Count(first) == 1; }));
	int firstPort = m_udpFront->LastSenderPort();

	m_api->forceSessionDisconnected();
	ASSERT_TRUE(WaitFor([&] { return m_api->GetSessionCount() == 0; }));
	ASSERT_TRUE(WaitForNewSession());
	for (int i = 0; i < 3; i++)
		Tick();
	EXPECT_EQ(m_udpFront->Count(first), 1);

	const std::string second = CFakeUdpFront::LoginBytes(56);
	m_api->ReqUdpUserLogin(56);
	ASSERT_TRUE(WaitFor([&] { return m_udpFront->Count(second) == 1; }));
	EXPECT_NE(m_udpFront->LastSenderPort(), firstPort);
	Tick();
	EXPECT_EQ(m_udpFront->Count(second), 2);
	EXPECT_EQ(m_udpFront->Count(first), 1);
}

TEST_F(UdpMDReceiver, DepthRecordsAreMergedWithTheStoreAndDeliveredOnTheReceiverThread)
{
	m_api->ReqUdpUserLogin(9);
	ASSERT_TRUE(WaitFor([&] { return m_udpFront->Count(CFakeUdpFront::LoginBytes(9)) == 1; }));

	// The first record of an instrument: delivered as read, stored with series 0.
	Deliver(DepthRecord({{"InstrumentID", "IF2601"}, {"ExchangeID", "CFFEX"}, {"LastPrice", "4000.500"},
			     {"PreSettlementPrice", "3990.000"}, {"LowerLimitPrice", "3600.000"},
			     {"PreDelta", "0.000000001"}, {"Volume", "12"}, {"UpdateTime", "09:30:00"},
			     {"ActionDay", "20260105"}}),
		"IF2601");
	COrvexFtdcDepthMarketDataField first = m_spi.DepthOf("IF2601")[0];
	EXPECT_STREQ(first.TradingDay, "");
	EXPECT_STREQ(first.ExchangeID, "CFFEX");
	EXPECT_EQ(first.LastPrice, 4000.5);
	EXPECT_EQ(first.UpperLimitPrice, DBL_MAX);
	EXPECT_EQ(first.PreDelta, 1e-9);
	EXPECT_EQ(first.BidPrice2, 0.0);
	EXPECT_EQ(first.AskVolume5, 0);
	EXPECT_EQ(first.Volume, 12);
	CFTDDepthMarketDataField stored;
	ASSERT_TRUE(m_link.Stored("IF2601", &stored));
	EXPECT_EQ(stored.UpperLimitPrice, DBL_MAX);
	EXPECT_EQ(stored.LastPrice, 4000.5);

	// What the TCP side stored meanwhile: a trading day and deeper levels, one near zero.
	{
		CLockGuard guard(m_link.storeLock);
		CFTDDepthMarketDataField &data = m_link.store.Find("IF2601")->Data;
		strcpy(data.TradingDay, "20260105");
		data.BidPrice2 = 5e-10;
		data.BidVolume2 = 7;
		data.AskPrice5 = 12.5;
		data.AskVolume5 = 3;
	}

	// A later record: reference prices set (above 1e-9) win and are written back; unset ones
	// (0xFF, or exactly 1e-9) come from the store; the rest is as read.
	Deliver(DepthRecord({{"InstrumentID", "IF2601"}, {"LastPrice", "4001.000"},
			     {"UpperLimitPrice", "4400.000"}, {"LowerLimitPrice", "0.000000001"},
			     {"PreClosePrice", "0.0000000011"}, {"CurrDelta", "-0.0000000011"}}),
		"IF2601");
	COrvexFtdcDepthMarketDataField second = m_spi.DepthOf("IF2601")[1];
	EXPECT_STREQ(second.TradingDay, "20260105");
	EXPECT_STREQ(second.ExchangeID, "CFFEX");
	EXPECT_EQ(second.LastPrice, 4001.0);
	EXPECT_EQ(second.PreSettlementPrice, 3990.0);
	EXPECT_EQ(second.UpperLimitPrice, 4400.0);
	EXPECT_EQ(second.LowerLimitPrice, 3600.0);
	EXPECT_EQ(second.PreClosePrice, 1.1e-9);
	EXPECT_EQ(second.CurrDelta, -1.1e-9);
	EXPECT_EQ(second.PreDelta, 1e-9);
	EXPECT_EQ(second.BidPrice2, 0.0);
	EXPECT_EQ(second.BidVolume2, 7);
	EXPECT_EQ(second.AskPrice5, 12.5);
	EXPECT_EQ(second.AskVolume5, 3);
	EXPECT_EQ(second.OpenPrice, DBL_MAX);
	ASSERT_TRUE(m_link.Stored("IF2601", &stored));
	EXPECT_EQ(stored.UpperLimitPrice, 4400.0);
	EXPECT_EQ(stored.LowerLimitPrice, 3600.0);
	EXPECT_EQ(stored.PreClosePrice, 1.1e-9);
	EXPECT_EQ(stored.CurrDelta, -1.1e-9);
	EXPECT_EQ(stored.LastPrice, 4000.5) << "only the reference prices are written back";

	// The next record without an upper limit gets the one written back.
	Deliver(DepthRecord({{"InstrumentID", "IF2601"}}), "IF2601");
	EXPECT_EQ(m_spi.DepthOf("IF2601")[2].UpperLimitPrice, 4400.0);
	EXPECT_EQ(m_link.StoredCount(), 1u);

	// Quote-request notices go out unfiltered and unstored.
	SendRecord(QuoteRecord("cu2602", "SHFE"));
	ASSERT_TRUE(WaitFor([&] { return m_spi.QuoteCount() == 1; }));
	EXPECT_STREQ(m_spi.quotes[0].InstrumentID, "cu2602");
	EXPECT_STREQ(m_spi.quotes[0].ExchangeID, "SHFE");

	// Without a callback object the store is still kept.
	m_link.spi = nullptr;
	SendRecord(DepthRecord({{"InstrumentID", "al2603"}, {"LastPrice", "18000.000"}}));
	ASSERT_TRUE(WaitFor([&] { return m_link.StoredCount() == 2; }));
	Settle();
	EXPECT_EQ(m_spi.DepthCount(), 3u);
}

TEST_F(UdpMDReceiver, DatagramsOfAnotherSenderNeitherReachTheProgramNorEndTheSession)
{
	m_api->ReqUdpUserLogin(11);
	ASSERT_TRUE(WaitFor([&] { return m_udpFront->Count(CFakeUdpFront::LoginBytes(11)) == 1; }));
	int port = m_udpFront->LastSenderPort();

	// A record, a heartbeat-sized datagram and an empty one, from a port that is not the
	// front's; then the front's own record, behind them in the socket.
	CUdpPeer stranger;
	stranger.SendTo(port, DepthRecord({{"InstrumentID", "XX0001"}}));
	stranger.SendTo(port, "`~");
	stranger.SendTo(port, "");
	Deliver(DepthRecord({{"InstrumentID", "IF2601"}}), "IF2601");
	EXPECT_TRUE(m_spi.DepthOf("XX0001").empty());
	EXPECT_EQ(m_link.StoredCount(), 1u);

	// Still the same session: the front's next record reaches it on the same port.
	Deliver(DepthRecord({{"InstrumentID", "IF2601"}}), "IF2601");
	EXPECT_EQ(m_api->GetSessionCount(), 1);
}

TEST_F(UdpMDReceiver, RecordLongerThanTheReceiveSizeIsCutAndTheNextArrivesWhole)
{
	m_api->ReqUdpUserLogin(12);
	ASSERT_TRUE(WaitFor([&] { return m_udpFront->Count(CFakeUdpFront::LoginBytes(12)) == 1; }));

	// 1024 bytes are read: the cut falls inside UpdateTime, so it and every later field
	// read as empty. What lies past the cut starts with the record marker, so that it would
	// be delivered too if it were read as a datagram of its own.
	std::string longRecord = DepthRecord({{"InstrumentID", "IF2601"}, {"LastPrice", "4000.500"},
					      {"UpdateTime", std::string(1500, '`')}, {"BidPrice1", "3999.000"},
					      {"ExchangeID", "CFFEX"}});
	ASSERT_GT(longRecord.size(), 1100u);
	Deliver(longRecord, "IF2601");
	COrvexFtdcDepthMarketDataField cut = m_spi.DepthOf("IF2601")[0];
	EXPECT_EQ(cut.LastPrice, 4000.5);
	EXPECT_STREQ(cut.UpdateTime, "");
	EXPECT_EQ(cut.BidPrice1, 0.0);
	EXPECT_STREQ(cut.ExchangeID, "");

	// Nothing of the long datagram is left to be read as a record of its own.
	Deliver(DepthRecord({{"InstrumentID", "IF2601"}, {"UpdateTime", "09:30:01"}, {"BidPrice1", "3999.000"},
			     {"ExchangeID", "CFFEX"}}),
		"IF2601");
	Settle();
	ASSERT_EQ(m_spi.DepthCount(), 2u);
	COrvexFtdcDepthMarketDataField whole = m_spi.DepthOf("IF2601")[1];
	EXPECT_STREQ(whole.UpdateTime, "09:30:01");
	EXPECT_EQ(whole.BidPrice1, 3999.0);
	EXPECT_STREQ(whole.ExchangeID, "CFFEX");
}

} // namespace
