#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "EventTestSupport.h"
#include "event/SelectReactor.h"
#include "support/ChildProcess.h"
#include "support/WaitableCount.h"
#include "utility/Errors.h"

namespace {

// Owns a reactor thread for one test; stops and joins it whatever happens.
class CReactorFixture : public ::testing::Test
{
protected:
	// A safety net for failed assertions; tests stop the loop themselves before their
	// handlers are destroyed, since a handler's destructor must not race the loop.
	void TearDown() override
	{
		if (m_started) {
			m_reactor.Stop(0);
			m_reactor.Join();
		}
	}
	void Start()
	{
		ASSERT_TRUE(m_reactor.Create());
		m_started = true;
	}
	void StopAndJoin()
	{
		m_reactor.Stop(0);
		EXPECT_TRUE(m_reactor.Join());
		m_started = false;
	}

	CSelectReactor m_reactor;
	bool m_started = false;
};

} // namespace

typedef CReactorFixture Dispatcher;

TEST_F(Dispatcher, PostedEventRunsOnTheReactorThread)
{
	CRecordingHandler handler(&m_reactor, "h");
	std::atomic<bool> onLoop{false};
	std::atomic<int> calls{0};
	handler.onEvent = [&](int, unsigned int, void *) {
		onLoop = m_reactor.IsCurrentThread();
		calls++;
		return 0;
	};
	Start();
	EXPECT_TRUE(handler.PostEvent(0x100, 5, nullptr));
	ASSERT_TRUE(WaitFor([&] { return calls.load() == 1; }));
	EXPECT_TRUE(onLoop.load());
	EXPECT_FALSE(m_reactor.IsCurrentThread());
	StopAndJoin(); // before the handlers go out of scope
}

TEST_F(Dispatcher, SendEventReturnsTheHandlersResultFromTheLoopThread)
{
	CRecordingHandler handler(&m_reactor, "h");
	std::atomic<bool> onLoop{false};
	handler.onEvent = [&](int id, unsigned int param, void *data) {
		onLoop = m_reactor.IsCurrentThread();
		*static_cast<int *>(data) = 77;
		return id + static_cast<int>(param);
	};
	Start();
	int out = 0;
	EXPECT_EQ(handler.SendEvent(0x200, 3, &out), 0x203);
	EXPECT_EQ(out, 77);
	EXPECT_TRUE(onLoop.load());
	StopAndJoin(); // before the handlers go out of scope
}

TEST_F(Dispatcher, SendEventToHandlerWithoutOverrideReturnsZero)
{
	CEventHandler plain(&m_reactor);
	Start();
	EXPECT_EQ(plain.SendEvent(0x300, 9, nullptr), 0);
	StopAndJoin(); // before the handlers go out of scope
}

TEST_F(Dispatcher, SendEventOnTheLoopThreadRunsInline)
{
	CRecordingHandler inner(&m_reactor, "inner");
	CRecordingHandler outer(&m_reactor, "outer");
	outer.onEvent = [&](int, unsigned int, void *) { return inner.SendEvent(0x10, 21, nullptr); };
	Start();
	EXPECT_EQ(outer.SendEvent(0x11, 0, nullptr), 42);
	StopAndJoin(); // before the handlers go out of scope
}

TEST_F(Dispatcher, SendEventAfterTheLoopEndedRunsOnTheCallingThread)
{
	CRecordingHandler handler(&m_reactor, "h");
	std::thread::id ranOn;
	handler.onEvent = [&](int, unsigned int param, void *) {
		ranOn = std::this_thread::get_id();
		return static_cast<int>(param) + 1;
	};
	Start();
	StopAndJoin();
	EXPECT_EQ(handler.SendEvent(0x20, 4, nullptr), 5);
	EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(Dispatcher, StopInsideAHandlerDeliversTheRestOfTheQueueThenEnds)
{
	CRecordingHandler handler(&m_reactor, "h");
	std::atomic<int> stopResult{-1};
	handler.onEvent = [&](int id, unsigned int, void *) {
		if (id == 0x31)
			stopResult = m_reactor.Stop(7);
		return 0;
	};
	// Queued before the start so that all four are taken in the same pass.
	handler.PostEvent(0x30, 0, nullptr);
	handler.PostEvent(0x31, 0, nullptr);
	handler.PostEvent(0x32, 0, nullptr);
	handler.PostEvent(0x33, 0, nullptr);
	Start();
	EXPECT_TRUE(m_reactor.Join());
	m_started = false;
	EXPECT_EQ(stopResult.load(), 0);
	std::vector<std::string> expected = {"event48:0", "event49:0", "event50:0", "event51:0"};
	EXPECT_EQ(handler.Log(), expected);
	EXPECT_FALSE(m_reactor.IsRunning());
}

TEST_F(Dispatcher, StopFromAnotherThreadReturnsOnlyAfterTheLoopTookIt)
{
	Start();
	ASSERT_TRUE(WaitFor([&] { return m_reactor.IsRunning(); }));
	EXPECT_EQ(m_reactor.Stop(3), 0);
	EXPECT_FALSE(m_reactor.IsRunning());
	EXPECT_TRUE(m_reactor.Join());
	m_started = false;
}

TEST(DispatcherLifecycle, StopRightAfterCreateEndsTheLoopAndJoinReturns)
{
	for (int round = 0; round < 200; round++) {
		CSelectReactor reactor;
		ASSERT_TRUE(reactor.Create());
		EXPECT_EQ(reactor.Stop(0), 0);
		ASSERT_TRUE(reactor.Join());
	}
}

TEST(DispatcherLifecycle, StopBeforeCreateIsRememberedSoJoinReturns)
{
	CSelectReactor reactor;
	EXPECT_EQ(reactor.Stop(0), 0);
	ASSERT_TRUE(reactor.Create());
	EXPECT_TRUE(reactor.Join());
	EXPECT_FALSE(reactor.IsRunning());
}

TEST(DispatcherLifecycle, SendEventRightAfterCreateIsHandledOnTheLoopThread)
{
	for (int round = 0; round < 100; round++) {
		CSelectReactor reactor;
		CRecordingHandler handler(&reactor, "h");
		std::atomic<bool> onLoop{false};
		handler.onEvent = [&](int, unsigned int, void *) {
			onLoop = reactor.IsCurrentThread();
			return 1;
		};
		ASSERT_TRUE(reactor.Create());
		EXPECT_EQ(handler.SendEvent(0x40, 0, nullptr), 1);
		EXPECT_TRUE(onLoop.load());
		reactor.Stop(0);
		ASSERT_TRUE(reactor.Join());
	}
}

TEST_F(Dispatcher, SentEventOvertakesEventsPostedEarlier)
{
	CRecordingHandler handler(&m_reactor, "h");
	std::atomic<bool> blocked{false};
	CWaitableCount release;
	handler.onEvent = [&](int id, unsigned int param, void *) {
		if (id == 0x50) {
			blocked = true;
			release.WaitAtLeast(1);
		}
		return static_cast<int>(param);
	};
	Start();
	handler.PostEvent(0x50, 0, nullptr);
	ASSERT_TRUE(WaitFor([&] { return blocked.load(); }));
	handler.PostEvent(0x51, 1, nullptr);
	handler.PostEvent(0x52, 2, nullptr);
	std::atomic<int> sent{-1};
	std::thread sender([&] { sent = handler.SendEvent(0x53, 3, nullptr); });
	EXPECT_TRUE(WaitFor([&] { return m_reactor.GetEventQueue()->HasSentEvent(); }));
	release.Add();
	sender.join();
	EXPECT_EQ(sent.load(), 3);
	ASSERT_TRUE(WaitFor([&] { return handler.LogSize() == 4; }));
	std::vector<std::string> expected = {"event80:0", "event83:3", "event81:1", "event82:2"};
	EXPECT_EQ(handler.Log(), expected);
	StopAndJoin(); // before the handlers go out of scope
}

TEST_F(Dispatcher, FullQueueRefusesPostsAndDeliversAcceptedOnesInOrder)
{
	std::vector<unsigned int> seen;
	CRecordingHandler handler(&m_reactor, "h");
	handler.onEvent = [&](int, unsigned int param, void *) {
		seen.push_back(param);
		return 0;
	};
	// Before the start nothing drains the ring.
	for (unsigned int i = 0; i < 2047; i++)
		ASSERT_TRUE(handler.PostEvent(0x60, i, nullptr));
	EXPECT_FALSE(handler.PostEvent(0x60, 5000, nullptr));
	Start();
	StopAndJoin(); // the stop is taken after the whole ring
	ASSERT_EQ(seen.size(), 2047u);
	for (unsigned int i = 0; i < 2047; i++)
		ASSERT_EQ(seen[i], i);
}

// Events to a handler that is deleted before they come up are dropped; a blocked sender
// to it gets 0 and no call reaches the deleted object.
TEST_F(Dispatcher, SenderBlockedOnADeletedHandlerIsReleasedWithZero)
{
	CRecordingHandler gate(&m_reactor, "gate");
	auto *victim = new CRecordingHandler(&m_reactor, "victim");
	std::atomic<bool> blocked{false};
	CWaitableCount release;
	std::atomic<int> sent{-1};
	std::thread *sender = nullptr;
	gate.onEvent = [&](int id, unsigned int, void *) {
		if (id == 0x70) {
			blocked = true;
			release.WaitAtLeast(1);
			// Taking the queue lock orders the delete after the other threads' last use
			// of the victim, which was their queueing.
			m_reactor.GetEventQueue()->Empty();
			delete victim; // with the victim's posted and sent events queued
		}
		return 0;
	};
	Start();
	gate.PostEvent(0x70, 0, nullptr);
	ASSERT_TRUE(WaitFor([&] { return blocked.load(); }));
	CSharedLog::Instance().Take();
	victim->PostEvent(0x72, 0, nullptr);
	sender = new std::thread([&] { sent = victim->SendEvent(0x74, 9, nullptr); });
	// The delete must come after the send has queued, or the sender would use a freed handler.
	EXPECT_TRUE(WaitFor([&] { return m_reactor.GetEventQueue()->HasSentEvent(); }));
	release.Add();
	sender->join();
	delete sender;
	EXPECT_EQ(sent.load(), 0);
	StopAndJoin();
	for (const std::string &line : CSharedLog::Instance().Take())
		EXPECT_NE(line.rfind("victim.", 0), 0u) << line;
}

TEST_F(Dispatcher, ClockIsReadFromTheInjectedClock)
{
	CManualClock clock(5000123);
	CClockScope scoped(&clock);
	CSelectReactor reactor;
	EXPECT_EQ(reactor.GetClockSeconds(), 5000);
	EXPECT_EQ(reactor.GetClockMilliSeconds(), 123);
	EXPECT_EQ(reactor.GetClockTimestamp(), 5000123u);
	ASSERT_TRUE(reactor.Create());
	clock.Advance(2000);
	ASSERT_TRUE(WaitFor([&] { return reactor.GetClockTimestamp() == 5002123u; }));
	EXPECT_EQ(reactor.GetClockSeconds(), 5002);
	EXPECT_EQ(reactor.GetClockTimestamp(), 5002123u);
	reactor.Stop(0);
	reactor.Join();
}

namespace {

class CProbeThread : public CThread
{
public:
	bool InitInstance() override
	{
		log += "init;";
		return initResult;
	}
	void Run() override { log += "run;"; }
	void ExitInstance() override { log += "exit;"; }

	bool initResult = true;
	std::string log;
};

class CThrowingThread : public CThread
{
public:
	explicit CThrowingThread(bool design) : m_design(design) {}
	void Run() override
	{
		if (m_design)
			throw new CDesignError("broken invariant", "event/Sample.cpp", 321);
		throw new CRuntimeError("out of sockets", "event/Other.cpp", 45);
	}
	void ExitInstance() override { printf("exit instance ran\n"); }

private:
	bool m_design;
};

} // namespace

TEST(Thread, RunsInitRunExitInOrder)
{
	CProbeThread thread;
	ASSERT_TRUE(thread.Create());
	ASSERT_TRUE(thread.Join());
	EXPECT_EQ(thread.log, "init;run;exit;");
}

TEST(Thread, InitInstanceFalseSkipsRunButRunsExitInstance)
{
	CProbeThread thread;
	thread.initResult = false;
	ASSERT_TRUE(thread.Create());
	ASSERT_TRUE(thread.Join());
	EXPECT_EQ(thread.log, "init;exit;");
}

TEST(Thread, IsCurrentThreadIsFalseBeforeCreateAndOnOtherThreads)
{
	CProbeThread thread;
	EXPECT_FALSE(thread.IsCurrentThread());
	EXPECT_FALSE(thread.Join());
	ASSERT_TRUE(thread.Create());
	EXPECT_FALSE(thread.IsCurrentThread());
	thread.Join();
}

TEST(Thread, DesignErrorEscapingRunPrintsThreeLinesAndFailsTheProcess)
{
	ChildResult result = RunInChild([] {
		CThrowingThread thread(true);
		thread.Create();
		thread.Join();
	});
	EXPECT_EQ(result.out, "design error:\nbroken invariant\nin file event/Sample.cpp, line 321\n");
	EXPECT_TRUE(result.Failed());
}

TEST(Thread, RuntimeErrorEscapingRunPrintsThreeLinesAndFailsTheProcess)
{
	ChildResult result = RunInChild([] {
		CThrowingThread thread(false);
		thread.Create();
		thread.Join();
	});
	EXPECT_EQ(result.out, "runtime error:\nout of sockets\nin file event/Other.cpp, line 45\n");
	EXPECT_TRUE(result.Failed());
}

TEST(DispatcherLifecycle, EventIdOneAddressedToAHandlerIsADesignError)
{
	ChildResult result = RunInChild([] {
		CSelectReactor reactor;
		CEventHandler handler(&reactor);
		handler.PostEvent(EVENT_DISPATCHER_STOP, 0, nullptr);
	});
	EXPECT_NE(result.out.find("DesignError:event id 1 is reserved for the dispatcher"), std::string::npos)
		<< result.out;
	EXPECT_TRUE(result.Failed());
}

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
// Thread creation fails once parked threads have used up the address space (the
// sanitizers reserve too much address space for this trick: plain build only).
TEST(DispatcherLifecycle, FailedCreateLeavesTheLoopStoppedAndSendsRunInline)
{
	ChildResult result = RunInChild([] {
		CSelectReactor reactor;
		CRecordingHandler handler(&reactor, "h");
		struct rlimit limit = {256u << 20, 256u << 20};
		setrlimit(RLIMIT_AS, &limit);
		// Use up the stacks glibc keeps for reuse and then the address space.
		pthread_t parked;
		while (pthread_create(&parked, nullptr, [](void *) -> void * {
			pause();
			return nullptr;
		}, nullptr) == 0) {
		}
		bool created = reactor.Create();
		printf("created=%d running=%d send=%d stop=%d\n", created, reactor.IsRunning(),
			handler.SendEvent(0x10, 21, nullptr), reactor.Stop(0));
	});
	EXPECT_EQ(result.out, "created=0 running=0 send=42 stop=0\n");
	EXPECT_FALSE(result.Failed());
}
#endif
