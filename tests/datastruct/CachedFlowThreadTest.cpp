#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/select.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "support/WaitFor.h"
#include "support/WaitableCount.h"
#include "datastruct/CachedFlow.h"
#include "datastruct/FlowReader.h"
#include "event/EventHandler.h"
#include "event/SelectReactor.h"
#include "event/Thread.h"

namespace {

std::atomic<int> g_signals{0};
std::atomic<int> g_signalsOnTarget{0};
std::atomic<pthread_t> g_target{0};

void CountSignal(int)
{
	g_signals++;
	if (pthread_equal(pthread_self(), g_target.load()))
		g_signalsOnTarget++;
}

// The process must handle SIGUSR1 before a flow signals anyone; as the user API does, the
// handler only makes the signal interrupt a wait.
class SignalFixture : public ::testing::Test
{
protected:
	void SetUp() override
	{
		struct sigaction action;
		memset(&action, 0, sizeof(action));
		action.sa_handler = CountSignal;
		sigemptyset(&action.sa_mask);
		sigaction(SIGUSR1, &action, &m_old);
		g_signals = 0;
		g_signalsOnTarget = 0;
		g_target = 0;
	}
	void TearDown() override { sigaction(SIGUSR1, &m_old, nullptr); }

	struct sigaction m_old;
};

struct Record
{
	int writer;
	int seq;
	int phase;
};


// A thread that sleeps until a flow signals it, then reads whatever is new. SIGUSR1 is
// blocked except inside the wait, so a signal sent while it reads is not lost but ends the
// next wait at once; a wait that runs into its long time-out means a missing wake-up.
class CWakeUpReader : public CThread
{
public:
	explicit CWakeUpReader(CCachedFlow &flow) : m_flow(flow) { m_reader.AttachFlow(&flow, 0); }

	void Run() override
	{
		sigset_t block, waitMask;
		sigemptyset(&block);
		sigaddset(&block, SIGUSR1);
		pthread_sigmask(SIG_BLOCK, &block, &waitMask);
		sigdelset(&waitMask, SIGUSR1);
		while (!m_stop.load()) {
			Drain();
			struct timespec timeout = {10, 0};
			if (pselect(0, nullptr, nullptr, nullptr, &timeout, &waitMask) == 0)
				m_timeouts++;
		}
		Drain();
	}

	// Counts what it read once at the end: the writers it lets go wake once per pass.
	void Drain()
	{
		Record record;
		int read = 0;
		while (m_reader.GetNext(&record, sizeof(record)) == static_cast<int>(sizeof(record))) {
			std::lock_guard<std::mutex> guard(m_mutex);
			m_read.push_back(record);
			m_ids.push_back(m_reader.GetNextId() - 1);
			read++;
		}
		if (read > 0)
			m_consumed.Add(read);
	}

	CCachedFlow &m_flow;
	CFlowReader m_reader;
	std::atomic<bool> m_stop{false};
	std::atomic<int> m_timeouts{0};
	CWaitableCount m_consumed;
	std::mutex m_mutex;
	std::vector<Record> m_read;
	std::vector<int> m_ids;
};

// Program threads append; each keeps at most half the bound ahead of the reader, so the
// flow drops only messages already read. A writer that is that far ahead sleeps until the
// reader has read more.
void RunWriters(CCachedFlow &flow, CWaitableCount &consumed, int writers, int perWriter,
	int phase, int base, int window)
{
	std::vector<std::thread> threads;
	for (int w = 0; w < writers; w++) {
		threads.emplace_back([&flow, &consumed, w, perWriter, phase, base, window] {
			for (int seq = 0; seq < perWriter; seq++) {
				ASSERT_TRUE(consumed.WaitUntil(
					[&] { return flow.GetCount() - (consumed.Load() - base) < window; }));
				Record record = {w, seq, phase};
				ASSERT_GE(flow.Append(&record, sizeof(record)), 0);
			}
		});
	}
	for (auto &t : threads)
		t.join();
}

TEST_F(SignalFixture, WokenReaderReadsEveryMessageOnceAcrossAPhaseChange)
{
	const int writers = 4, perWriter = 5000, bound = 1000;
	const int total = writers * perWriter;
	CCachedFlow flow(false, bound, 4096);
	flow.SetCommPhaseNo(1);
	CWakeUpReader reader(flow);
	flow.SetNotifyThread(&reader);
	ASSERT_TRUE(reader.Create());
	ASSERT_TRUE(WaitFor([&] { return flow.GetNotifyThreadID() != 0; }));
	g_target = flow.GetNotifyThreadID();

	RunWriters(flow, reader.m_consumed, writers, perWriter, 1, 0, bound / 2);
	ASSERT_TRUE(WaitFor([&] { return reader.m_consumed.Load() == total; }));
	EXPECT_EQ(flow.GetCount(), total);

	flow.SetCommPhaseNo(2);
	// Checked before the writers start: with the old numbers kept they would wait for ever.
	ASSERT_EQ(flow.GetCount(), 0);
	RunWriters(flow, reader.m_consumed, writers, perWriter, 2, total, bound / 2);
	ASSERT_TRUE(WaitFor([&] { return reader.m_consumed.Load() == 2 * total; }));

	pthread_t id = flow.GetNotifyThreadID();
	flow.SetNotifyThread(nullptr);
	reader.m_stop = true;
	pthread_kill(id, SIGUSR1);
	ASSERT_TRUE(reader.Join());

	EXPECT_EQ(reader.m_timeouts.load(), 0) << "a wait ended without a wake-up";
	EXPECT_GT(g_signalsOnTarget.load(), 0);
	EXPECT_EQ(g_signals.load(), g_signalsOnTarget.load());

	// The bound was in force: the oldest messages have left memory.
	Record record;
	EXPECT_EQ(flow.Get(0, &record, sizeof(record)), -1);

	ASSERT_EQ(reader.m_read.size(), static_cast<size_t>(2 * total));
	std::vector<int> next(static_cast<size_t>(writers), 0);
	for (size_t i = 0; i < reader.m_read.size(); i++) {
		const Record &r = reader.m_read[i];
		int phase = i < static_cast<size_t>(total) ? 1 : 2;
		ASSERT_EQ(r.phase, phase) << i;
		if (i == static_cast<size_t>(total))
			std::fill(next.begin(), next.end(), 0);
		// Numbers run from 0 in each phase; each writer's messages arrive once, in order.
		ASSERT_EQ(reader.m_ids[i], static_cast<int>(i % total)) << i;
		ASSERT_EQ(r.seq, next[static_cast<size_t>(r.writer)]++) << i;
	}
}

// Reads on the reactor thread through a 1 ms timer.
class CFlowReadingHandler : public CEventHandler
{
public:
	CFlowReadingHandler(CReactor *reactor, CCachedFlow &flow) : CEventHandler(reactor)
	{
		m_reader.AttachFlow(&flow, 0);
	}
	void OnTimer(int) override
	{
		int value;
		int read = 0;
		while (m_reader.GetNext(&value, sizeof(value)) == static_cast<int>(sizeof(value))) {
			if (value != m_expected)
				m_errors++;
			m_expected++;
			read++;
		}
		if (read > 0)
			m_consumed.Add(read);
	}

	CFlowReader m_reader;
	int m_expected = 0;
	std::atomic<int> m_errors{0};
	CWaitableCount m_consumed;
};

TEST_F(SignalFixture, SelectReactorAsNotifyThreadIsSignalledAndReadsEverything)
{
	CSelectReactor reactor;
	CCachedFlow flow(false, 10000, 10000);
	CFlowReadingHandler handler(&reactor, flow);
	handler.SetTimer(1, 1);
	flow.SetNotifyThread(&reactor);
	ASSERT_TRUE(reactor.Create());
	ASSERT_TRUE(WaitFor([&] { return flow.GetNotifyThreadID() != 0; }));
	g_target = flow.GetNotifyThreadID();

	const int total = 20000;
	std::atomic<int> next{0};
	std::vector<std::thread> threads;
	std::mutex order;
	for (int w = 0; w < 3; w++) {
		threads.emplace_back([&] {
			for (;;) {
				// Values are appended in increasing order so the reader can check them.
				std::lock_guard<std::mutex> guard(order);
				int value = next.load();
				if (value == total)
					return;
				ASSERT_TRUE(handler.m_consumed.WaitUntil(
					[&] { return flow.GetCount() - handler.m_consumed.Load() < 5000; }));
				ASSERT_EQ(flow.Append(&value, sizeof(value)), value);
				next++;
			}
		});
	}
	for (auto &t : threads)
		t.join();
	ASSERT_TRUE(WaitFor([&] { return handler.m_consumed.Load() == total; }));
	flow.SetNotifyThread(nullptr);
	reactor.Stop(0);
	ASSERT_TRUE(reactor.Join());
	EXPECT_EQ(handler.m_errors.load(), 0);
	EXPECT_GT(g_signalsOnTarget.load(), 0);
	EXPECT_EQ(g_signals.load(), g_signalsOnTarget.load());
}

class CIdleThread : public CThread
{
public:
	void Run() override {}
};

TEST_F(SignalFixture, ThreadNotStartedGetsNoSignal)
{
	CIdleThread thread;
	CCachedFlow flow(false, 0, 64);
	flow.SetNotifyThread(&thread);
	EXPECT_EQ(flow.GetNotifyThreadID(), static_cast<pthread_t>(0));
	int value = 7;
	EXPECT_EQ(flow.Append(&value, sizeof(value)), 0);
	flow.SetNotifyThread(nullptr);
	EXPECT_EQ(flow.GetNotifyThreadID(), static_cast<pthread_t>(0));
	EXPECT_EQ(flow.Append(&value, sizeof(value)), 1);
	EXPECT_EQ(g_signals.load(), 0);
}

} // namespace
