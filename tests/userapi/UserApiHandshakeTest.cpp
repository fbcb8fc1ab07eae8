// The front session and the API handshake end to end over loopback: the client's first
// frames, the handshake with the test key, the failure lines, session loss and reconnect,
// at once after a session that completed its handshake, after the retry delay otherwise.
#include <gtest/gtest.h>

#include <poll.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <sys/socket.h>
#include <vector>

#include "UserApiHarness.h"
#include "event/Reactor.h"
#include "support/Hex.h"
#include "support/LoopbackListener.h"
#include "support/LoopbackServer.h"
#include "support/ManualClock.h"
#include "userapi/OrvexFtdcUserApiImplBase.h"

namespace {

// An event id nobody handles: a synchronous one returns once the API thread took it.
const int EVENT_TEST_BARRIER = 0x7E57;

// Accepts every connection and closes it at once, as a port forwarder in front of a
// stopped front does; notes the test clock at each. It closes once the client has sent its
// first bytes: the client's session exists then, so every connection is a session lost,
// never a connect that failed.
class CClosingServer : public CLoopbackServer
{
public:
	explicit CClosingServer(CClock &clock) : m_clock(clock) { Start(); }
	~CClosingServer() override { Stop(); }
	std::vector<unsigned long long> Stamps()
	{
		std::lock_guard<std::mutex> g(m_lock);
		return m_stamps;
	}

private:
	void Serve(int fd) override
	{
		{
			std::lock_guard<std::mutex> g(m_lock);
			m_stamps.push_back(m_clock.GetMonotonicMs());
		}
		pollfd p{fd, POLLIN, 0};
		while (!Stopping() && poll(&p, 1, 20) == 0)
			;
		close(fd);
	}

	CClock &m_clock;
	std::mutex m_lock; // guards m_stamps
	std::vector<unsigned long long> m_stamps;
};

// Moves the clock and returns once the API thread has checked its timers at the new time:
// a pass that read the clock after the move, then an event behind that pass's timers.
void AdvanceApiClock(CManualClock &clock, COrvexFtdcUserApi *api, unsigned long long ms)
{
	COrvexFtdcUserApiImplBase *impl = static_cast<COrvexFtdcUserApiImplBase *>(api);
	clock.Advance(ms);
	unsigned int now = static_cast<unsigned int>(clock.GetMonotonicMs());
	impl->SendEvent(EVENT_TEST_BARRIER, 0, nullptr);
	ASSERT_TRUE(WaitFor([&] { return impl->GetReactor()->GetClockTimestamp() == now; }));
	impl->SendEvent(EVENT_TEST_BARRIER, 0, nullptr);
}

using UserApiHandshakeTest = CUserApiFixture<CHookedSpi>;

std::string ReadExactly(int fd, size_t count)
{
	std::string bytes;
	char buffer[256];
	while (bytes.size() < count) {
		ssize_t n = recv(fd, buffer, std::min(sizeof(buffer), count - bytes.size()), 0);
		if (n <= 0)
			break;
		bytes.append(buffer, static_cast<size_t>(n));
	}
	return bytes;
}

TEST(UserApiFirstFramesTest, WriteTimeoutControlFrameThenHandshakeRequest)
{
	CTempDir dir;
	LoopbackListener listener;
	CHookedSpi spi;
	CUserApiUnderTest api(dir.Prefix(), "tcp://127.0.0.1:" + std::to_string(listener.port), &spi);
	int fd = listener.Accept(10000);
	ASSERT_GE(fd, 0);
	struct timeval wait = {10, 0};
	setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
	// XMP control frame (type 0, 6 bytes of extension, no body): tag 7, length 4, 39 s.
	std::string control = ReadExactly(fd, 10);
	EXPECT_EQ(ToHex(control.data(), control.size()), "00 06 00 00 07 04 00 00 00 27");
	// XMP data frame of 0x39 bytes: compression (FTDC, plain), FTDC header (version 12,
	// chain 'L', series 0, TID 0x3025, number 0, one field, 0x23 bytes, request 0), then
	// field 0x4032 of 31 bytes: "API_20171207_V1" and 16 zeros.
	std::string handshake = ReadExactly(fd, 61);
	EXPECT_EQ(ToHex(handshake.data(), handshake.size()),
		  "02 00 00 39 01 00 0C 4C 00 00 00 00 30 25 00 00 00 00 00 01 00 23 00 00 00 00 "
		  "40 32 00 1F 41 50 49 5F 32 30 31 37 31 32 30 37 5F 56 31 "
		  "00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00");
	close(fd);
}

TEST_F(UserApiHandshakeTest, HandshakeWithTheTestKeyConnectsOnce)
{
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	EXPECT_EQ(m_talk.VerifiedKeys(), 1);
	SendSyncMarker(m_front, 0);
	ASSERT_TRUE(m_spi.WaitCount("OnRspError", 1));
	EXPECT_EQ(m_spi.Count("OnFrontConnected"), 1u);
	EXPECT_EQ(m_spi.Count("OnFrontDisconnected"), 0u);
}

struct THandshakeFault
{
	const char *name;
	std::function<void(THandshakeScript &)> script;
	std::string printed;
};

TEST_F(UserApiHandshakeTest, FailedHandshakePrintsItsLineAndNeverConnects)
{
	std::string longMessage(81, 'x');
	const THandshakeFault faults[] = {
		{"ErrorID 1", [](THandshakeScript &s) { s.errorId = 1; }, "Unsupported API\n"},
		{"no RspInfo", [](THandshakeScript &s) { s.rspInfo = false; }, ""},
		{"no handshake field", [](THandshakeScript &s) { s.handshakeField = false; }, "API Handshake failed\n"},
		{"not made with the key", [](THandshakeScript &s) { s.garbageCipher = true; }, "Decrypt handshake data failed\n"},
		{"length 0", [](THandshakeScript &s) { s.dataLength = 0; }, "Decrypt handshake data failed\n"},
		{"length -1", [](THandshakeScript &s) { s.dataLength = -1; }, "Decrypt handshake data failed\n"},
		{"length 129", [](THandshakeScript &s) { s.dataLength = 129; }, "Decrypt handshake data failed\n"},
		{"length 400", [](THandshakeScript &s) { s.dataLength = 400; }, "Decrypt handshake data failed\n"},
		{"33-byte key", [](THandshakeScript &s) { s.keyLength = 33; }, "Decrypt handshake data failed\n"},
		{"117-byte key", [](THandshakeScript &s) { s.keyLength = 117; }, "Decrypt handshake data failed\n"},
		{"verify ErrorID 5, blank", [](THandshakeScript &s) { s.verifyErrorId = 5; s.verifyErrorMsg = "   "; }, ""},
		{"verify ErrorID 5, text", [](THandshakeScript &s) { s.verifyErrorId = 5; s.verifyErrorMsg = "key revoked"; },
		 "OnRspVerifyApiKey: API Error [key revoked]\n"},
		{"verify text of full width",
		 [&](THandshakeScript &s) { s.verifyErrorId = 5; s.verifyErrorMsg = longMessage; },
		 "OnRspVerifyApiKey: API Error [" + std::string(80, 'x') + "]\n"},
		{"verify without RspInfo", [](THandshakeScript &s) { s.verifyRspInfo = false; }, ""},
	};
	for (const THandshakeFault &fault : faults) {
		SCOPED_TRACE(fault.name);
		CTempDir dir;
		CFakeFront front;
		CFrontConversation talk(front);
		THandshakeScript script;
		fault.script(script);
		talk.SetHandshake(script);
		CHookedSpi spi;
		CStdoutCapture out;
		{
			CUserApiUnderTest api(dir.Prefix(), front.GetLocation(), &spi);
			ASSERT_TRUE(front.WaitForConnections(1));
			// The answer to the last request the client gets to send, then a marker: when the
			// marker's callback has come, that answer has been handled.
			bool keySent = script.rspInfo && script.errorId == 0 && script.handshakeField && !script.garbageCipher &&
				       script.dataLength == INT_MIN && script.keyLength <= 32;
			ASSERT_TRUE(front.WaitForPackages(keySent ? 2 : 1));
			SendSyncMarker(front, 0);
			ASSERT_TRUE(spi.WaitCount("OnRspError", 1));
			EXPECT_EQ(spi.Count("OnFrontConnected"), 0u);
			// The API leaves the session open.
			EXPECT_TRUE(front.IsConnected(0));
		}
		// Released while connected: the session goes without a word.
		EXPECT_EQ(out.Text(), fault.printed);
	}
}

TEST_F(UserApiHandshakeTest, SessionLossDisconnectsOnceThenReconnectsAndHandshakesAgain)
{
	std::atomic<int> requestInCallback{1};
	std::atomic<COrvexFtdcUserApi *> raw{nullptr};
	m_spi.onFrontDisconnected = [&](int) {
		// Delivered without the API lock: a request here is refused at once.
		COrvexFtdcInputOrderField order;
		memset(&order, 0, sizeof(order));
		requestInCallback = raw.load()->ReqOrderInsert(&order, 1);
	};
	CStdoutCapture out;
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	raw = api.Get();
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	m_front.Drop(0);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontDisconnected", 1));
	EXPECT_EQ(m_spi.Named("OnFrontDisconnected")[0].value, 0x1001);
	EXPECT_EQ(requestInCallback.load(), -1);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 2));
	EXPECT_EQ(m_talk.VerifiedKeys(), 2);
	EXPECT_EQ(m_spi.Count("OnFrontDisconnected"), 1u);
	EXPECT_NE(out.Text().find("COrvexFtdcUserApiImplBase::OnSessionDisconnected["), std::string::npos);
	EXPECT_NE(out.Text().find("][ 4097]\n"), std::string::npos);
}

TEST_F(UserApiHandshakeTest, RequestsWithoutSessionReturnMinusOne)
{
	COrvexFtdcUserApi *api = COrvexFtdcUserApi::CreateFtdcUserApi(m_dir.Prefix().c_str(), false, false);
	api->RegisterSpi(&m_spi);
	COrvexFtdcInputOrderField order;
	memset(&order, 0, sizeof(order));
	COrvexFtdcQryInstrumentField query;
	memset(&query, 0, sizeof(query));
	COrvexFtdcReqUserLoginField login = LoginRecord("secret");
	char *ids[] = {const_cast<char *>("IF2401")};
	EXPECT_EQ(api->ReqOrderInsert(&order, 1), -1);
	EXPECT_EQ(api->ReqQryInstrument(&query, 2), -1);
	EXPECT_EQ(api->ReqUserLogin(&login, 3), -1);
	EXPECT_EQ(api->SubscribeMarketData(ids, 1), -1);
	// Released without Init: nothing ran, nothing to stop.
	api->Release();
}

TEST_F(UserApiHandshakeTest, MalformedFramesEndTheSessionWithTheirReason)
{
	TWireHeader mismatch;
	mismatch.tid = 0x3001;
	mismatch.contentLength = 10; // the body is empty
	const struct
	{
		const char *name;
		std::string bytes;
		int reason;
	} cases[] = {
		// XMP body length 4097: more than a frame may carry.
		{"frame of 4097", FTDCWire::Xmp(std::string(4097, '\0')), 0x2003},
		{"FTDC length mismatch", FTDCWire::Frame(mismatch, ""), 0xA001},
	};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.name);
		CFakeFront front;
		CFrontConversation talk(front);
		CHookedSpi spi;
		CStdoutCapture out;
		CUserApiUnderTest api(m_dir.Prefix(), front.GetLocation(), &spi);
		ASSERT_TRUE(spi.WaitCount("OnFrontConnected", 1));
		front.SendRaw(0, c.bytes);
		ASSERT_TRUE(spi.WaitCount("OnFrontDisconnected", 1));
		EXPECT_EQ(spi.Named("OnFrontDisconnected")[0].value, c.reason);
	}
}

TEST(UserApiReconnectTest, SessionDroppedBeforeTheHandshakeWaitsTheRetryDelay)
{
	CTempDir dir;
	CManualClock clock;
	CClosingServer server(clock);
	// The API's loops are made under the test clock: its timers run only when moved.
	CClockScope scope(&clock);
	CHookedSpi spi;
	CUserApiUnderTest api(dir.Prefix(), "tcp://127.0.0.1:" + std::to_string(server.Port()), &spi);
	const unsigned long long retry = API_RETRY_MS;
	for (size_t round = 1; round <= 3; round++) {
		SCOPED_TRACE(round);
		ASSERT_TRUE(spi.WaitCount("OnFrontDisconnected", round));
		// The retry is armed by the pass that handles the loss, at this clock time or after
		// the first step below: it falls due 5000 to 5100 ms from here. No attempt comes at
		// any 100 ms step up to 1 ms before, one comes at 5100.
		for (unsigned long long waited = 0; waited < retry - 1;) {
			unsigned long long step = std::min(100ULL, retry - 1 - waited);
			AdvanceApiClock(clock, api.Get(), step);
			waited += step;
			EXPECT_EQ(static_cast<size_t>(server.Connections()), round) << "after " << waited << " ms";
		}
		AdvanceApiClock(clock, api.Get(), 101);
		ASSERT_TRUE(WaitFor([&] { return server.Stamps().size() > round; }));
	}
	// Every attempt came a whole retry delay after the one before, never sooner.
	std::vector<unsigned long long> stamps = server.Stamps();
	for (size_t i = 1; i < stamps.size(); i++)
		EXPECT_GE(stamps[i] - stamps[i - 1], retry) << "attempt " << i;
	EXPECT_EQ(spi.Count("OnFrontConnected"), 0u);
}

TEST(UserApiReconnectTest, SessionLostAfterTheHandshakeReconnectsAtOnce)
{
	CTempDir dir;
	CFakeFront front; // on the real clock
	CFrontConversation talk(front);
	CManualClock clock;
	CClockScope scope(&clock);
	CHookedSpi spi;
	CUserApiUnderTest api(dir.Prefix(), front.GetLocation(), &spi);
	ASSERT_TRUE(spi.WaitCount("OnFrontConnected", 1));
	front.Drop(0);
	// The API's clock stands still: no retry timer can bring the second session.
	ASSERT_TRUE(spi.WaitCount("OnFrontConnected", 2));
	EXPECT_EQ(spi.Count("OnFrontDisconnected"), 1u);
	EXPECT_EQ(talk.VerifiedKeys(), 2);
}

// A program may connect as soon as the front's port exists (the demo front on a fixed port,
// a program started first), before the front's script is in place: its handshake waits for
// the script instead of being read with nobody to answer it.
TEST(UserApiEarlyClientTest, HandshakeSentBeforeTheFrontIsScriptedIsAnswered)
{
	CTempDir dir;
	CFakeFront front;
	CHookedSpi spi;
	CUserApiUnderTest api(dir.Prefix(), front.GetLocation(), &spi);
	EXPECT_FALSE(front.WaitForPackages(1, 2000))
		<< "the handshake was read before the script was there";
	CFrontConversation talk(front);
	EXPECT_TRUE(spi.WaitCount("OnFrontConnected", 1));
}

} // namespace
