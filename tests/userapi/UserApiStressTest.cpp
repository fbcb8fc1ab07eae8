// Requests from several program threads while the front keeps dropping the session and
// sends market data whose callback issues requests: nothing may hang, crash or race.
// Also the full dialog queue, which refuses with -7 instead of losing the request, the order
// of requests from many threads, and a caller waiting for the API lock.
#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <memory>
#include <thread>

#include "UserApiHarness.h"
#include "event/SelectReactor.h"
#include "ftddata/FtdData.h"
#include "ftddata/FtdPackageDefines.h"
#include "support/RecordWire.h"
#include "support/StoppingThread.h"
#include "support/ThreadState.h"
#include "userapi/OrvexFtdcUserApiImpl.h"

namespace {

using UserApiStressTest = CUserApiFixture<CHookedSpi>;

std::string UpdateTimeRecord(const char *instrument)
{
	CFTDMarketDataUpdateTimeField record;
	memset(&record, 0, sizeof(record));
	strcpy(record.InstrumentID, instrument);
	return RecordWire(record);
}

// Market data whose callback sends a request (the store lock is held meanwhile). Counted
// with any answer the request threads may get too: the session may be gone (-1) or their
// requests may fill the queue (-7).
class CRequestingSpi : public CHookedSpi
{
public:
	std::atomic<COrvexFtdcUserApi *> api{nullptr};
	std::atomic<int> fromCallback{0};
	void OnRtnDepthMarketData(COrvexFtdcDepthMarketDataField *depth) override
	{
		COrvexFtdcInputOrderField order;
		memset(&order, 0, sizeof(order));
		int result = api.load()->ReqOrderInsert(&order, 77);
		if (result == 0 || result == -1 || result == -7)
			fromCallback++;
		CHookedSpi::OnRtnDepthMarketData(depth);
	}
};

TEST_F(UserApiStressTest, RequestsFromThreadsSurviveRepeatedSessionLoss)
{
	CRequestingSpi spi;
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &spi);
	spi.api = api.Get();
	ASSERT_TRUE(spi.WaitCount("OnFrontConnected", 1));
	std::atomic<int> unexpected{0};
	std::vector<std::unique_ptr<CStoppingThread>> threads;
	for (int t = 0; t < 3; t++) {
		threads.emplace_back(new CStoppingThread([&, t](const std::atomic<bool> &stop) {
			COrvexFtdcInputOrderField order;
			memset(&order, 0, sizeof(order));
			COrvexFtdcReqUserLoginField login = LoginRecord("secret");
			char *ids[] = {const_cast<char *>("IF2401")};
			for (int i = 0; !stop.load(); i++) {
				int results[] = {api->ReqOrderInsert(&order, i), t == 0 ? api->ReqUserLogin(&login, i) : 0,
						 t == 1 ? api->SubscribeMarketData(ids, 1) : 0};
				for (int r : results)
					if (r != 0 && r != -1 && r != -7)
						unexpected++;
			}
		}));
	}
	for (int round = 0; round < 5; round++) {
		int connection = m_front.GetConnectionCount() - 1;
		size_t depth = spi.Count("OnRtnDepthMarketData");
		for (int i = 0; i < 20; i++)
			m_front.SendPackage(connection, 0xF103, UpdateTimeRecord("IF2401"));
		// The drop discards what the front could not write at once, and the requests it has
		// not read turn its close into a reset: the market data may be lost with the session.
		// So the drop waits for its callbacks to have begun.
		ASSERT_TRUE(WaitFor([&] { return spi.Count("OnRtnDepthMarketData") > depth; })) << "round " << round;
		m_front.Drop(connection);
		// Three threads that never pause starve the API's and the front's threads where there
		// are only two cores: under ThreadSanitizer a reconnect then takes up to tens of seconds.
		ASSERT_TRUE(spi.WaitCount("OnFrontConnected", static_cast<size_t>(round) + 2, 60000)) << "round " << round;
	}
	threads.clear(); // stopped and joined before their counts are read
	EXPECT_EQ(unexpected.load(), 0);
	EXPECT_EQ(spi.Count("OnFrontDisconnected"), 5u);
	EXPECT_GT(spi.fromCallback.load(), 0);
}

TEST_F(UserApiStressTest, FullDialogQueueRefusesWithMinusSeven)
{
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	// The front stops reading: the socket fills, then the queue.
	m_front.Stall(0, true);
	COrvexFtdcInputOrderField order;
	memset(&order, 0, sizeof(order));
	int result = 0;
	int accepted = 0;
	for (int i = 0; i < 1000000 && result == 0; i++) {
		result = api->ReqOrderInsert(&order, i);
		if (result == 0)
			accepted++;
	}
	EXPECT_EQ(result, -7);
	EXPECT_GE(accepted, 10000);
	m_front.Stall(0, false);
}

// Eight threads send orders at once, each numbering its own: the front gets every order
// once, and each thread's in the order of its calls.
TEST_F(UserApiStressTest, OrdersFromManyThreadsReachTheFrontOnceInEachThreadsOrder)
{
	const int threads = 8;
	const int orders = 300;
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	size_t before = m_front.ReceivedCount();
	std::atomic<int> refused{0};
	std::vector<std::thread> senders;
	for (int t = 0; t < threads; t++)
		senders.emplace_back([&, t] {
			COrvexFtdcInputOrderField order;
			memset(&order, 0, sizeof(order));
			for (int i = 0; i < orders; i++)
				if (api->ReqOrderInsert(&order, t * 100000 + i) != 0)
					refused++;
		});
	for (std::thread &sender : senders)
		sender.join();
	ASSERT_EQ(refused.load(), 0);
	ASSERT_TRUE(m_front.WaitForPackages(before + threads * orders, 60000));
	std::vector<int> next(threads, 0);
	int unexpected = 0;
	for (const TFrontPackage &package : m_front.Received()) {
		if (package.header.TransactionId != FTD_TID_ReqOrderInsert)
			continue;
		int t = static_cast<int>(package.header.RequestId) / 100000;
		int i = static_cast<int>(package.header.RequestId) % 100000;
		if (t < 0 || t >= threads || i != next[t])
			unexpected++;
		else
			next[t]++;
	}
	EXPECT_EQ(unexpected, 0);
	EXPECT_EQ(next, std::vector<int>(threads, orders));
}

class CApiWithItsLock : public COrvexFtdcUserApiImpl
{
public:
	using COrvexFtdcUserApiImpl::COrvexFtdcUserApiImpl;
	auto &ApiLock() { return m_ApiLock; }
};

// A caller that finds the API lock taken goes to sleep rather than spinning on its core,
// where it would keep a holder that lost its core from finishing.
TEST_F(UserApiStressTest, RequestWaitingForTheApiLockSleeps)
{
	CApiWithItsLock *api = new CApiWithItsLock(m_dir.Prefix().c_str(), new CSelectReactor, false, false);
	api->ApiLock().Lock();
	std::atomic<pid_t> waiter{0};
	std::atomic<int> result{1};
	std::thread caller([&] {
		waiter = static_cast<pid_t>(syscall(SYS_gettid));
		COrvexFtdcInputOrderField order;
		memset(&order, 0, sizeof(order));
		result = api->ReqOrderInsert(&order, 1);
	});
	EXPECT_TRUE(WaitFor([&] { return waiter.load() != 0 && ThreadState(waiter.load()) == 'S'; }, 10000))
		<< "state " << ThreadState(waiter.load());
	api->ApiLock().UnLock();
	caller.join();
	EXPECT_EQ(result.load(), -1); // no session
	api->Release();
}

} // namespace
