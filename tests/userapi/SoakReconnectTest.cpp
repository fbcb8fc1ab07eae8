// Long runs of session losses: forced reconnects must not leave sockets or threads behind,
// and market-data callbacks that request while holding the store lock must neither hang
// nor race with a front that kills the session in the middle of the flow.
#include <string.h>

#include <atomic>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "UserApiHarness.h"
#include "ftddata/FtdData.h"
#include "support/OpenFds.h"
#include "support/RecordWire.h"
#include "support/StoppingThread.h"
#include "support/Watchdog.h"

namespace {

std::string UpdateTimeRecord(const char *instrument, int millisecond)
{
	CFTDMarketDataUpdateTimeField record;
	memset(&record, 0, sizeof(record));
	strcpy(record.InstrumentID, instrument);
	strcpy(record.UpdateTime, "09:30:00");
	record.UpdateMillisec = millisecond;
	return RecordWire(record);
}

std::string LastMatchRecord(double price)
{
	CFTDMarketDataLastMatchField record = {price, 1, 2, 3};
	return RecordWire(record);
}

// Logs in from OnFrontConnected, as a program does.
class CLoggingInSpi : public CHookedSpi
{
public:
	std::atomic<COrvexFtdcUserApi *> api{nullptr};
	std::atomic<int> loginRefused{0};

	CLoggingInSpi()
	{
		onFrontConnected = [this] {
			COrvexFtdcReqUserLoginField login = LoginRecord("secret");
			if (api.load()->ReqUserLogin(&login, 1) != 0)
				loginRefused++;
		};
	}
};

class SoakReconnectTest : public ::testing::Test
{
protected:
	CTempDir m_dir;
	CFakeFront m_front;
	CFrontConversation m_talk{m_front};
};

TEST_F(SoakReconnectTest, TwoHundredForcedReconnectsLeaveSocketsAndThreadsFlat)
{
	const int rounds = 200;
	CLoggingInSpi spi;
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &spi,
			      [&](COrvexFtdcUserApi *created) { spi.api = created; });
	ASSERT_TRUE(spi.WaitCount("OnRspUserLogin", 1));
	const int sockets = CountOpenSockets();
	const int threads = CountThreads();
	ASSERT_GT(sockets, 0);
	for (int round = 1; round <= rounds; round++) {
		m_front.Drop(m_front.GetConnectionCount() - 1);
		ASSERT_TRUE(spi.WaitCount("OnRspUserLogin", static_cast<size_t>(round) + 1)) << "round " << round;
	}
	EXPECT_EQ(spi.Count("OnFrontDisconnected"), static_cast<size_t>(rounds));
	EXPECT_EQ(spi.loginRefused.load(), 0);
	// Ended sessions and connections go on the threads' next passes: wait for it.
	EXPECT_TRUE(WaitFor([&] { return CountOpenSockets() == sockets; }))
		<< CountOpenSockets() << " sockets, " << sockets << " after the first session";
	EXPECT_TRUE(WaitForThreadsAtMost(threads)) << CountThreads() << " threads, " << threads << " after the first session";
}

// The store lock is held while OnRtnDepthMarketData runs; the callback's requests take the
// API lock, which the session loss takes too.
class CRequestingInCallbackSpi : public CLoggingInSpi
{
public:
	std::atomic<int> unexpected{0};
	std::atomic<int> depth{0};
	std::atomic<int> logins{0};

	CRequestingInCallbackSpi()
	{
		onRspUserLogin = [this](COrvexFtdcRspUserLoginField *) { logins++; };
		onFrontDisconnected = [this](int) {
			COrvexFtdcInputOrderField order;
			memset(&order, 0, sizeof(order));
			if (api.load()->ReqOrderInsert(&order, 2) != -1)
				unexpected++;
		};
	}
	void OnRtnDepthMarketData(COrvexFtdcDepthMarketDataField *depthMarketData) override
	{
		COrvexFtdcInputOrderField order;
		memset(&order, 0, sizeof(order));
		COrvexFtdcQryInstrumentField query;
		memset(&query, 0, sizeof(query));
		for (int result : {api.load()->ReqOrderInsert(&order, 3), api.load()->ReqQryInstrument(&query, 4)})
			if (result != 0 && result != -1 && result != -2 && result != -3 && result != -7)
				unexpected++;
		depth++;
		// Not recorded: tens of thousands of copies would only slow the run.
		(void)depthMarketData;
	}
};

TEST_F(SoakReconnectTest, RequestsFromStoreLockedCallbacksSurviveKillsInTheMiddleOfTheFlow)
{
	CWatchdog watchdog(100, "the test hangs");
	const int kills = 60;
	CRequestingInCallbackSpi spi;
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &spi,
			      [&](COrvexFtdcUserApi *created) { spi.api = created; });
	ASSERT_TRUE(spi.WaitCount("OnRspUserLogin", 1));
	// The feeder keeps a bounded lead over the callbacks of the logged-in session: a backlog
	// at the front grows without limit where the callbacks are slower than the sending (two
	// cores under ThreadSanitizer), and the next session's login answer queues behind it.
	const int lead = 256;
	CStoppingThread feeder([&](const std::atomic<bool> &stop) {
		int session = -1;
		int sent = 0;
		int base = 0;
		for (int i = 0; !stop.load();) {
			if (spi.logins.load() != session) {
				session = spi.logins.load();
				sent = 0;
				base = spi.depth.load();
			}
			if (sent - (spi.depth.load() - base) >= lead) {
				std::this_thread::sleep_for(std::chrono::microseconds(100));
				continue;
			}
			std::string body = UpdateTimeRecord(i % 2 == 0 ? "IF2401" : "IH2401", i % 1000) +
					   LastMatchRecord(3500.0 + i % 7);
			m_front.SendPackage(m_front.GetConnectionCount() - 1, 0xF103, body);
			sent++;
			i++;
		}
	});
	for (int kill = 1; kill <= kills; kill++) {
		// Each kill lands while callbacks of this session are running.
		int seen = spi.depth.load();
		ASSERT_TRUE(WaitFor([&] { return spi.depth.load() > seen; })) << "kill " << kill;
		int connection = m_front.GetConnectionCount() - 1;
		if (kill % 2 == 0)
			m_front.Reset(connection);
		else
			m_front.Drop(connection);
		// Under ThreadSanitizer on two loaded cores a reconnect takes up to a few seconds.
		ASSERT_TRUE(spi.WaitCount("OnRspUserLogin", static_cast<size_t>(kill) + 1, 30000)) << "kill " << kill;
	}
	feeder.Stop();
	EXPECT_EQ(spi.unexpected.load(), 0);
	EXPECT_EQ(spi.Count("OnFrontDisconnected"), static_cast<size_t>(kills));
	EXPECT_EQ(spi.loginRefused.load(), 0);
}

} // namespace
