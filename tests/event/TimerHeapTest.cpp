#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "EventTestSupport.h"
#include "event/SelectReactor.h"
#include "event/TimerHeap.h"

namespace {

// A reactor that is never started: the test drives its timer heap with chosen times, and
// handlers arm and kill timers through the real SetTimer and KillTimer.
class TimerHeap : public ::testing::Test
{
protected:
	static const unsigned int BASE = 1000000;

	TimerHeap() : m_clock(BASE), m_scoped(&m_clock) { m_reactor = new CSelectReactor(); }
	~TimerHeap() override { delete m_reactor; }
	void SetUp() override { CSharedLog::Instance().Take(); }

	// Fires due timers at base + offset and returns what fired, in order.
	std::vector<std::string> ExpireAt(unsigned int offset)
	{
		m_reactor->GetTimerHeap()->Expire(BASE + offset);
		return CSharedLog::Instance().Take();
	}

	CManualClock m_clock;
	CClockScope m_scoped;
	CSelectReactor *m_reactor;
};

typedef std::vector<std::string> Lines;

} // namespace

TEST_F(TimerHeap, PeriodicTimerFiresOnTimeAndALateOneFiresOnceAndDrifts)
{
	CRecordingHandler handler(m_reactor, "h");
	handler.SetTimer(1, 1000);
	struct Step
	{
		unsigned int at;
		bool fires;
	} steps[] = {
		{999, false}, {1000, true},  {1999, false}, {2000, true},
		{3500, true}, // 500 ms late: once, not once per missed interval
		{4499, false}, {4500, true}, // the next expiry counts from the late firing
		{9000, true}, {9999, false}, {10000, true},
	};
	for (const Step &step : steps) {
		Lines fired = ExpireAt(step.at);
		EXPECT_EQ(fired, step.fires ? Lines{"h.timer1"} : Lines{}) << "at +" << step.at;
	}
}

TEST_F(TimerHeap, DueTimersFireInOrderOfExpiry)
{
	CRecordingHandler a(m_reactor, "a");
	CRecordingHandler b(m_reactor, "b");
	a.SetTimer(1, 300);
	b.SetTimer(2, 200);
	a.SetTimer(3, 250);
	EXPECT_EQ(ExpireAt(500), (Lines{"b.timer2", "a.timer3", "a.timer1"}));
}

TEST_F(TimerHeap, ZeroIntervalFiresAtMostOncePerNodeHeldAtTheStart)
{
	CRecordingHandler handler(m_reactor, "h");
	handler.SetTimer(1, 0);
	EXPECT_EQ(ExpireAt(0), Lines{"h.timer1"});
	handler.SetTimer(2, 100000);
	handler.SetTimer(3, 100000);
	// Three nodes in the heap: the zero-interval timer comes back to the top each time.
	EXPECT_EQ(ExpireAt(1), (Lines{"h.timer1", "h.timer1", "h.timer1"}));
}

TEST_F(TimerHeap, TimerKillingItselfInOnTimerNeverFiresAgain)
{
	CRecordingHandler handler(m_reactor, "h");
	handler.onTimer = [&](int id) { handler.KillTimer(id); };
	handler.SetTimer(1, 100);
	EXPECT_EQ(ExpireAt(100), Lines{"h.timer1"});
	EXPECT_EQ(ExpireAt(1000), Lines{});
	EXPECT_EQ(ExpireAt(100000), Lines{});
}

TEST_F(TimerHeap, TimerReArmedInOnTimerUsesTheNewIntervalFromThatPass)
{
	CRecordingHandler handler(m_reactor, "h");
	bool rearmed = false;
	handler.onTimer = [&](int id) {
		if (!rearmed) {
			rearmed = true;
			handler.SetTimer(id, 300);
		}
	};
	handler.SetTimer(1, 100);
	EXPECT_EQ(ExpireAt(150), Lines{"h.timer1"});
	EXPECT_EQ(ExpireAt(449), Lines{}); // the old 100 ms schedule is gone
	EXPECT_EQ(ExpireAt(450), Lines{"h.timer1"});
	EXPECT_EQ(ExpireAt(750), Lines{"h.timer1"});
}

TEST_F(TimerHeap, HandlerDeletedInItsOwnOnTimerGetsNoFurtherCall)
{
	auto *handler = new CRecordingHandler(m_reactor, "h");
	handler->SetTimer(1, 100);
	handler->SetTimer(2, 100);
	handler->onTimer = [&](int) { delete handler; };
	EXPECT_EQ(ExpireAt(100), Lines{"h.timer1"}); // timer 2 was due too, but its handler is gone
	EXPECT_EQ(ExpireAt(1000), Lines{});
}

TEST_F(TimerHeap, HandlerDeletedByAnotherTimerInTheSamePassIsNotCalled)
{
	CRecordingHandler killer(m_reactor, "killer");
	auto *victim = new CRecordingHandler(m_reactor, "victim");
	killer.onTimer = [&](int) {
		delete victim;
		victim = nullptr;
	};
	killer.SetTimer(1, 100);
	victim->SetTimer(1, 150);
	EXPECT_EQ(ExpireAt(200), Lines{"killer.timer1"});
	EXPECT_EQ(victim, nullptr);
	EXPECT_EQ(ExpireAt(1000), Lines{"killer.timer1"});
}

TEST_F(TimerHeap, KillTimerZeroRemovesEveryTimerOfTheHandlerOnly)
{
	CRecordingHandler handler(m_reactor, "h");
	CRecordingHandler other(m_reactor, "o");
	handler.SetTimer(1, 100);
	handler.SetTimer(2, 100);
	handler.SetTimer(3, 100);
	other.SetTimer(1, 100);
	handler.KillTimer(0);
	EXPECT_EQ(ExpireAt(100), Lines{"o.timer1"});
}

TEST_F(TimerHeap, SetTimerTwiceLeavesOneTimerScheduledFromTheSecondCall)
{
	CRecordingHandler handler(m_reactor, "h");
	handler.SetTimer(1, 100);
	ExpireAt(50); // synchronise: the second arming counts from +50
	handler.SetTimer(1, 100);
	EXPECT_EQ(ExpireAt(100), Lines{});
	EXPECT_EQ(ExpireAt(150), Lines{"h.timer1"});
}

TEST_F(TimerHeap, SetTimerWithIdZeroRemovesAllOtherTimersFirst)
{
	CRecordingHandler handler(m_reactor, "h");
	handler.SetTimer(1, 100);
	handler.SetTimer(2, 100);
	handler.SetTimer(0, 100);
	EXPECT_EQ(ExpireAt(100), Lines{"h.timer0"});
}

TEST_F(TimerHeap, RemovedNodesStayUntilTheyComeDueAtTheTop)
{
	CRecordingHandler handler(m_reactor, "h");
	handler.SetTimer(1, 1000);
	handler.SetTimer(1, 1000);
	handler.SetTimer(1, 1000);
	CTimerHeap *heap = m_reactor->GetTimerHeap();
	EXPECT_EQ(heap->GetNodeCount(), 3);
	EXPECT_EQ(ExpireAt(1000), Lines{"h.timer1"});
	EXPECT_EQ(heap->GetNodeCount(), 1);
}

TEST_F(TimerHeap, CheckExpireLooksAtTheLastSynchronisedTimeOnly)
{
	CRecordingHandler handler(m_reactor, "h");
	handler.SetTimer(1, 100);
	CTimerHeap *heap = m_reactor->GetTimerHeap();
	EXPECT_FALSE(heap->CheckExpire(BASE + 5000)); // the argument is not used
	heap->SyncTime(BASE + 100);
	EXPECT_TRUE(heap->CheckExpire(0));
}

TEST_F(TimerHeap, DailyRebaseKeepsRemainingTimeAndFiresOverdueTimersAtOnce)
{
	CRecordingHandler longer(m_reactor, "long");
	CRecordingHandler shorter(m_reactor, "short");
	longer.SetTimer(1, 100000000); // beyond one day
	shorter.SetTimer(1, 1000);
	// Nothing ran for more than a day: the short timer is overdue, the long one has
	// 100000000 - 86400001 = 13599999 ms left.
	EXPECT_EQ(ExpireAt(86400001), Lines{"short.timer1"});
	EXPECT_EQ(ExpireAt(86400001 + 999), Lines{});
	EXPECT_EQ(ExpireAt(86400001 + 1000), Lines{"short.timer1"});
	shorter.KillTimer(1);
	EXPECT_EQ(ExpireAt(86400001 + 13599998), Lines{});
	EXPECT_EQ(ExpireAt(86400001 + 13599999), Lines{"long.timer1"});
}

TEST_F(TimerHeap, ExactlyOneDayDoesNotRebase)
{
	CRecordingHandler handler(m_reactor, "h");
	handler.SetTimer(1, 86400000);
	EXPECT_EQ(ExpireAt(86400000), Lines{"h.timer1"});
	EXPECT_EQ(ExpireAt(86400000 * 2 - 1), Lines{}); // the base would have moved otherwise
}

TEST_F(TimerHeap, ClockSteppingBackwardsFiresEveryLiveTimerOnceAndRebases)
{
	CRecordingHandler a(m_reactor, "a");
	CRecordingHandler b(m_reactor, "b");
	a.SetTimer(1, 5000);
	b.SetTimer(2, 60000);
	b.SetTimer(3, 1000);
	b.KillTimer(3);
	ExpireAt(100);
	m_reactor->GetTimerHeap()->Expire(BASE - 10000);
	Lines fired = CSharedLog::Instance().Take();
	std::sort(fired.begin(), fired.end());
	EXPECT_EQ(fired, (Lines{"a.timer1", "b.timer2"}));
	// The base is now BASE - 10000: the next firings count from there.
	m_reactor->GetTimerHeap()->Expire(BASE - 10000 + 4999);
	EXPECT_EQ(CSharedLog::Instance().Take(), Lines{});
	m_reactor->GetTimerHeap()->Expire(BASE - 10000 + 5000);
	EXPECT_EQ(CSharedLog::Instance().Take(), Lines{"a.timer1"});
}

// The reactor sleeps for this long when nothing else wakes it: from the given time to the
// earliest expiry, removed timers included, 0 once it has passed, -1 without a timer.
TEST_F(TimerHeap, WaitRunsFromTheGivenTimeToTheEarliestExpiry)
{
	CTimerHeap *heap = m_reactor->GetTimerHeap();
	EXPECT_EQ(heap->GetWaitMs(BASE), -1);
	CRecordingHandler later(m_reactor, "later");
	CRecordingHandler sooner(m_reactor, "sooner");
	later.SetTimer(1, 500);
	sooner.SetTimer(1, 200);
	const struct
	{
		unsigned int offset;
		int wait;
	} cases[] = {{0, 200}, {150, 50}, {199, 1}, {200, 0}, {90000, 0}};
	for (const auto &c : cases)
		EXPECT_EQ(heap->GetWaitMs(BASE + c.offset), c.wait) << "at +" << c.offset;
	sooner.KillTimer(1);
	EXPECT_EQ(heap->GetWaitMs(BASE), 200);
	EXPECT_EQ(ExpireAt(200), Lines{});
	EXPECT_EQ(heap->GetWaitMs(BASE + 200), 300);
}

TEST(TimerHeapWrap, TimestampWrappingPast32BitsDoesNotDisturbTimers)
{
	const unsigned int base = 0xFFFFFE00u; // 512 ms before the wrap
	CManualClock clock(base);
	CClockScope scoped(&clock);
	CSelectReactor reactor;
	CRecordingHandler handler(&reactor, "h");
	CSharedLog::Instance().Take();
	handler.SetTimer(1, 1000);
	CTimerHeap *heap = reactor.GetTimerHeap();
	heap->Expire(base + 999u); // wraps to 487
	EXPECT_EQ(handler.LogSize(), 0u);
	heap->Expire(base + 1000u);
	EXPECT_EQ(handler.Log(), std::vector<std::string>{"timer1"});
	heap->Expire(base + 1999u);
	EXPECT_EQ(handler.LogSize(), 1u);
	heap->Expire(base + 2000u);
	EXPECT_EQ(handler.LogSize(), 2u);
}

TEST(TimerHeapWrap, WaitCountsAcrossTheWrap)
{
	const unsigned int base = 0xFFFFFE00u;
	CManualClock clock(base);
	CClockScope scoped(&clock);
	CSelectReactor reactor;
	CRecordingHandler handler(&reactor, "h");
	handler.SetTimer(1, 1000);
	EXPECT_EQ(reactor.GetTimerHeap()->GetWaitMs(base + 600u), 400); // now is 88 after the wrap
	EXPECT_EQ(reactor.GetTimerHeap()->GetWaitMs(base + 1000u), 0);
}

// The dispatcher feeds its heap the injected clock once per pass; no real waiting.
TEST(TimerOnReactor, TimerFiresOnTheLoopThreadWhenTheInjectedClockReachesIt)
{
	CManualClock clock(0xFFFFFC00ull); // also crosses the 32-bit wrap
	CClockScope scoped(&clock);
	CSelectReactor reactor;
	CRecordingHandler handler(&reactor, "h");
	std::atomic<int> fired{0};
	std::atomic<bool> onLoop{false};
	handler.onTimer = [&](int) {
		onLoop = reactor.IsCurrentThread();
		fired++;
	};
	handler.SetTimer(1, 120000);
	ASSERT_TRUE(reactor.Create());
	auto settle = [&] {
		// Once the loop shows the new time, the timer step of that pass comes before the
		// events of that pass, so one round trip later the timers have run.
		unsigned int now = static_cast<unsigned int>(clock.GetMonotonicMs());
		ASSERT_TRUE(WaitFor([&] { return reactor.GetClockTimestamp() == now; }));
		handler.SendEvent(0x10, 0, nullptr);
	};
	clock.Advance(119999);
	settle();
	EXPECT_EQ(fired.load(), 0);
	clock.Advance(1);
	settle();
	EXPECT_EQ(fired.load(), 1);
	EXPECT_TRUE(onLoop.load());
	clock.Advance(120000);
	settle();
	EXPECT_EQ(fired.load(), 2);
	reactor.Stop(0);
	reactor.Join();
}
