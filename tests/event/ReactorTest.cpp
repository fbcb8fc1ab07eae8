#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "EventTestSupport.h"
#include "datastruct/CachedFlow.h"
#include "event/SelectReactor.h"

namespace {

typedef std::vector<std::string> Lines;

// A connected, non-blocking socket pair closed at the end of the test.
struct CSocketPair
{
	CSocketPair()
	{
		EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0, fd), 0);
	}
	~CSocketPair()
	{
		for (int f : fd) {
			if (f >= 0)
				close(f);
		}
	}
	// Makes fd[0] readable.
	void Feed() { ASSERT_EQ(write(fd[1], "x", 1), 1); }
	int fd[2] = {-1, -1};
};

// Reactor tests that run single passes on the test thread: the loop's body without the
// thread, so that what one pass does can be checked exactly.
class ReactorPass : public ::testing::Test
{
protected:
	void SetUp() override { CSharedLog::Instance().Take(); }
	Lines OnePass()
	{
		m_reactor.DispatchIOs();
		m_reactor.CheckTimer();
		m_reactor.DispatchEvents();
		return CSharedLog::Instance().Take();
	}

	CSelectReactor m_reactor;
};

} // namespace

TEST_F(ReactorPass, ReadyDescriptorsAreServedInRegistrationOrder)
{
	CSocketPair p1, p2, p3;
	CRecordingHandler a(&m_reactor, "a", p1.fd[0]);
	CRecordingHandler b(&m_reactor, "b", p2.fd[0]);
	CRecordingHandler c(&m_reactor, "c", p3.fd[0]);
	m_reactor.RegisterIO(&c);
	m_reactor.RegisterIO(&a);
	m_reactor.RegisterIO(&b);
	EXPECT_EQ(OnePass(), Lines{});
	p1.Feed();
	p3.Feed();
	EXPECT_EQ(OnePass(), (Lines{"c.in", "a.in"}));
}

TEST_F(ReactorPass, WriteSideIsServedWhenWritableAndAfterTheReadSide)
{
	CSocketPair pair;
	CRecordingHandler handler(&m_reactor, "h", pair.fd[0], pair.fd[0]);
	m_reactor.RegisterIO(&handler);
	EXPECT_EQ(OnePass(), Lines{"h.out"});
	pair.Feed();
	EXPECT_EQ(OnePass(), (Lines{"h.in", "h.out"}));
}

TEST_F(ReactorPass, HandlerRemovedByAnotherDuringItsInputIsNotCalledInThatPass)
{
	CSocketPair p1, p2;
	CRecordingHandler a(&m_reactor, "a", p1.fd[0]);
	CRecordingHandler b(&m_reactor, "b", p2.fd[0], p2.fd[0]);
	a.onInput = [&] { m_reactor.RemoveIO(&b); };
	m_reactor.RegisterIO(&a);
	m_reactor.RegisterIO(&b);
	p1.Feed();
	p2.Feed();
	EXPECT_EQ(OnePass(), Lines{"a.in"});
	EXPECT_EQ(OnePass(), Lines{"a.in"});
}

TEST_F(ReactorPass, HandlerDeletingItselfInInputGetsNoOutputAndNoFurtherCall)
{
	CSocketPair pair, other;
	auto *self = new CRecordingHandler(&m_reactor, "self", pair.fd[0], pair.fd[0]);
	CRecordingHandler after(&m_reactor, "after", other.fd[0]);
	self->onInput = [&] { delete self; };
	self->SetTimer(1, 0);
	self->PostEvent(0x10, 0, nullptr);
	m_reactor.RegisterIO(self);
	m_reactor.RegisterIO(&after);
	pair.Feed();
	other.Feed();
	EXPECT_EQ(OnePass(), (Lines{"self.in", "after.in"}));
	EXPECT_EQ(OnePass(), Lines{"after.in"});
}

TEST_F(ReactorPass, HandlerDeletingAnotherInsideAnEventStopsAllCallsToIt)
{
	CSocketPair pair;
	CRecordingHandler killer(&m_reactor, "killer");
	auto *victim = new CRecordingHandler(&m_reactor, "victim", pair.fd[0]);
	m_reactor.RegisterIO(victim);
	victim->SetTimer(1, 0);
	killer.onEvent = [&](int, unsigned int, void *) {
		delete victim;
		return 0;
	};
	killer.PostEvent(0x20, 0, nullptr);
	victim->PostEvent(0x21, 0, nullptr);
	pair.Feed();
	EXPECT_EQ(OnePass(), (Lines{"victim.in", "victim.timer1", "killer.event32:0"}));
	EXPECT_EQ(OnePass(), Lines{});
}

TEST_F(ReactorPass, NegativeReadIdIsServedOnlyInPassesWithAReadyDescriptor)
{
	CSocketPair pair;
	CRecordingHandler always(&m_reactor, "always", -1);
	CRecordingHandler fed(&m_reactor, "fed", pair.fd[0]);
	m_reactor.RegisterIO(&always);
	EXPECT_EQ(OnePass(), Lines{});
	m_reactor.RegisterIO(&fed);
	EXPECT_EQ(OnePass(), Lines{});
	pair.Feed();
	EXPECT_EQ(OnePass(), (Lines{"always.in", "fed.in"}));
}

TEST_F(ReactorPass, DoubleRegistrationIsServedTwiceAndOneRemoveIoRemovesBoth)
{
	CSocketPair pair;
	CRecordingHandler handler(&m_reactor, "h", pair.fd[0]);
	m_reactor.RegisterIO(&handler);
	m_reactor.RegisterIO(&handler);
	pair.Feed();
	EXPECT_EQ(OnePass(), (Lines{"h.in", "h.in"}));
	m_reactor.RemoveIO(&handler);
	EXPECT_EQ(OnePass(), Lines{});
}

TEST_F(ReactorPass, HandlerRegisteredDuringTheWalkIsVisitedInTheSameWalk)
{
	CSocketPair p1;
	CRecordingHandler first(&m_reactor, "first", p1.fd[0]);
	CRecordingHandler late(&m_reactor, "late", -1); // served in every pass with a ready descriptor
	bool registered = false;
	first.onInput = [&] {
		if (!registered)
			m_reactor.RegisterIO(&late);
		registered = true;
	};
	m_reactor.RegisterIO(&first);
	p1.Feed();
	EXPECT_EQ(OnePass(), (Lines{"first.in", "late.in"}));
}

TEST_F(ReactorPass, IdsReportedAtDispatchTimeDecideWhoIsServed)
{
	CSocketPair pair, other;
	CRecordingHandler a(&m_reactor, "a", pair.fd[0]);
	CRecordingHandler b(&m_reactor, "b", other.fd[0]);
	a.onInput = [&] { b.SetIds(0, 0); }; // b stops watching between wait and dispatch
	m_reactor.RegisterIO(&a);
	m_reactor.RegisterIO(&b);
	pair.Feed();
	other.Feed();
	EXPECT_EQ(OnePass(), Lines{"a.in"});
}

TEST_F(ReactorPass, HangUpOfThePeerCountsAsReadable)
{
	CSocketPair pair;
	CRecordingHandler handler(&m_reactor, "h", pair.fd[0]);
	m_reactor.RegisterIO(&handler);
	close(pair.fd[1]);
	pair.fd[1] = -1;
	EXPECT_EQ(OnePass(), Lines{"h.in"});
}

TEST_F(ReactorPass, DescriptorAbove1023IsServedWithoutCorruptingAnything)
{
	struct rlimit limit;
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
	const int high = 1500;
	const int higher = 3000;
	if (limit.rlim_max < static_cast<rlim_t>(higher + 1))
		GTEST_SKIP() << "hard descriptor limit too low";
	struct rlimit raised = limit;
	if (raised.rlim_cur < static_cast<rlim_t>(higher + 1))
		raised.rlim_cur = higher + 1;
	ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &raised), 0);

	CSocketPair low, p1, p2;
	ASSERT_EQ(dup2(p1.fd[0], high), high);
	ASSERT_EQ(dup2(p2.fd[0], higher), higher);
	CRecordingHandler lowHandler(&m_reactor, "low", low.fd[0]);
	CRecordingHandler highHandler(&m_reactor, "high", high);
	CRecordingHandler writer(&m_reactor, "writer", 0, higher);
	char got = 0;
	highHandler.onInput = [&] { ASSERT_EQ(read(high, &got, 1), 1); };
	m_reactor.RegisterIO(&lowHandler);
	m_reactor.RegisterIO(&highHandler);
	m_reactor.RegisterIO(&writer);
	EXPECT_EQ(OnePass(), Lines{"writer.out"});
	ASSERT_EQ(write(p1.fd[1], "z", 1), 1);
	EXPECT_EQ(OnePass(), (Lines{"high.in", "writer.out"}));
	EXPECT_EQ(got, 'z');
	low.Feed();
	EXPECT_EQ(OnePass(), (Lines{"low.in", "writer.out"}));

	close(high);
	close(higher);
	setrlimit(RLIMIT_NOFILE, &limit);
}

// The whole loop on its thread: descriptors, then timers, then events, in every pass.
TEST(ReactorLoop, EachPassServesDescriptorsThenTimersThenEvents)
{
	CSharedLog::Instance().Take();
	CSelectReactor reactor;
	CSocketPair pair;
	CRecordingHandler handler(&reactor, "h", pair.fd[0]);
	handler.onEvent = [&](int, unsigned int, void *) { return reactor.Stop(0); };
	reactor.RegisterIO(&handler);
	handler.SetTimer(1, 0);
	handler.PostEvent(0x10, 0, nullptr);
	pair.Feed();
	ASSERT_TRUE(reactor.Create());
	ASSERT_TRUE(reactor.Join());
	EXPECT_EQ(CSharedLog::Instance().Take(), (Lines{"h.in", "h.timer1", "h.event16:0"}));
}

// Posting wakes the wait through the wake-up descriptor, which must not count as a ready
// descriptor: a handler with a negative read id stays unserved.
TEST(ReactorLoop, WakeUpsDoNotCountAsReadyDescriptors)
{
	CSelectReactor reactor;
	CRecordingHandler always(&reactor, "always", -1);
	CRecordingHandler target(&reactor, "target");
	std::atomic<int> events{0};
	target.onEvent = [&](int, unsigned int, void *) {
		events++;
		return 0;
	};
	reactor.RegisterIO(&always);
	ASSERT_TRUE(reactor.Create());
	for (int i = 0; i < 200; i++) {
		target.PostEvent(0x10, 0, nullptr);
		std::this_thread::sleep_for(std::chrono::microseconds(100));
	}
	ASSERT_TRUE(WaitFor([&] { return events.load() == 200; }));
	reactor.Stop(0);
	reactor.Join();
	EXPECT_EQ(always.LogSize(), 0u);
}

// An idle loop waits in every pass instead of spinning (a wake-up descriptor left readable
// would make it spin). Counted with a zero-interval timer, which fires once per pass.
TEST(ReactorLoop, IdleLoopWaitsInEachPass)
{
	CSelectReactor reactor;
	CRecordingHandler handler(&reactor, "h");
	std::atomic<int> passes{0};
	handler.onTimer = [&](int) { passes++; };
	handler.SetTimer(1, 0);
	handler.PostEvent(0x10, 0, nullptr); // one early wake-up to drain
	ASSERT_TRUE(reactor.Create());
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	reactor.Stop(0);
	reactor.Join();
	EXPECT_GT(passes.load(), 0);
	EXPECT_LT(passes.load(), 500);
}

namespace {

// Counts the loop's passes: the reactor asks every handler for its ids once per wait.
class CPassCounter : public CEventHandler
{
public:
	explicit CPassCounter(CReactor *reactor) : CEventHandler(reactor) {}
	void GetIds(int *, int *) override { passes++; }
	std::atomic<int> passes{0};
};

} // namespace

// With no timer and nothing sent or posted, the loop sleeps until a wake-up (an idle
// connecter thread, one per API object); a post then runs the next pass at once.
TEST(ReactorLoop, LoopWithoutTimersSleepsUntilWoken)
{
	CSelectReactor reactor;
	CPassCounter counter(&reactor);
	reactor.RegisterIO(&counter);
	std::atomic<int> events{0};
	CRecordingHandler handler(&reactor, "h");
	handler.onEvent = [&](int, unsigned int, void *) { return ++events; };
	ASSERT_TRUE(reactor.Create());
	ASSERT_TRUE(WaitFor([&] { return counter.passes.load() > 0; }));
	int asleep = counter.passes.load();
	std::this_thread::sleep_for(std::chrono::milliseconds(1500));
	EXPECT_EQ(asleep, counter.passes.load()) << "passes while idle";
	ASSERT_TRUE(handler.PostEvent(0x10, 0, nullptr));
	EXPECT_TRUE(WaitFor([&] { return events.load() == 1; }));
	reactor.Stop(0);
	reactor.Join();
}

namespace {

// A loop on the system clock whose wait without a due timer is raised to ten minutes, so that
// a wake-up that never comes shows as a hang rather than as a short delay.
class ReactorSleep : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_savedMaxWait = g_nReactorMaxWaitMs;
		g_nReactorMaxWaitMs = 600000;
		m_reactor.reset(new CSelectReactor());
	}
	void TearDown() override { g_nReactorMaxWaitMs = m_savedMaxWait; }
	void StopLoop()
	{
		m_reactor->Stop(0);
		m_reactor->Join();
	}

	int m_savedMaxWait = 0;
	std::unique_ptr<CSelectReactor> m_reactor;
};

// Looks at a flow in every pass and notes its count, as a session publishing it does.
class CFlowWatcher : public CEventHandler
{
public:
	CFlowWatcher(CReactor *reactor, CReadOnlyFlow *flow) : CEventHandler(reactor), m_pFlow(flow) {}
	void GetIds(int *, int *) override { seen.store(m_pFlow->GetCount()); }
	std::atomic<int> seen{0};

private:
	CReadOnlyFlow *m_pFlow;
};

} // namespace

TEST_F(ReactorSleep, PostsAndSendsFromAnotherThreadWakeALoopWaitingForADistantTimer)
{
	CRecordingHandler handler(m_reactor.get(), "h");
	std::atomic<int> events{0};
	handler.onEvent = [&](int, unsigned int, void *) { return ++events; };
	handler.SetTimer(1, 600000);
	ASSERT_TRUE(m_reactor->Create());
	for (int i = 0; i < 50; i++) {
		ASSERT_TRUE(handler.PostEvent(0x10, 0, nullptr));
		ASSERT_TRUE(WaitFor([&] { return events.load() == 2 * i + 1; })) << "post " << i;
		EXPECT_EQ(handler.SendEvent(0x11, 0, nullptr), 2 * i + 2);
	}
	StopLoop();
}

TEST_F(ReactorSleep, FlowAppendedByAnotherThreadWakesTheLoopThatReadsIt)
{
	CCachedFlow flow(false, 0, 4096);
	CFlowWatcher watcher(m_reactor.get(), &flow);
	m_reactor->RegisterIO(&watcher);
	flow.WakeOnAppend(m_reactor->GetWakeUp());
	flow.WakeOnAppend(m_reactor->GetWakeUp());
	ASSERT_TRUE(m_reactor->Create());
	char message[] = "m";
	for (int i = 1; i <= 100; i++) {
		ASSERT_EQ(flow.Append(message, 1), i - 1);
		ASSERT_TRUE(WaitFor([&] { return watcher.seen.load() == i; })) << "message " << i;
	}
	StopLoop();
}

// The flow keeps the wake-up alive: appending after the loop is gone wakes nobody.
TEST_F(ReactorSleep, FlowOutlivingItsReadersLoopAppendsSafely)
{
	CCachedFlow flow(false, 0, 4096);
	flow.WakeOnAppend(m_reactor->GetWakeUp());
	m_reactor.reset();
	char message[] = "m";
	EXPECT_EQ(flow.Append(message, 1), 0);
}

namespace {

struct DeleteCase
{
	const char *callback; // which callback of the actor deletes
	bool self;            // the actor itself, or the victim
};

std::string CaseName(const DeleteCase &c)
{
	return std::string(c.self ? "Self" : "Other") + "In" + c.callback;
}

// The listed parameter is the case's name, not the struct's bytes (a pointer and padding).
void PrintTo(const DeleteCase &c, std::ostream *os)
{
	*os << CaseName(c);
}

class DeleteInsideCallback : public ::testing::TestWithParam<DeleteCase>
{
};

} // namespace

// A handler deletes itself or another handler inside each kind of callback, with the
// deleted one still having a ready descriptor, a due timer and a pending event: after the
// delete nothing reaches the deleted object (the sanitizer build would catch a call).
TEST_P(DeleteInsideCallback, NoCallReachesTheDeletedHandler)
{
	const DeleteCase &c = GetParam();
	CSharedLog::Instance().Take();
	CSelectReactor reactor;
	CSocketPair actorPair, victimPair;
	auto *actor = new CRecordingHandler(&reactor, "actor", actorPair.fd[0], actorPair.fd[0]);
	auto *victim = new CRecordingHandler(&reactor, "victim", victimPair.fd[0], victimPair.fd[0]);
	CRecordingHandler *target = c.self ? actor : victim;
	const std::string targetName = c.self ? "actor." : "victim.";
	bool done = false;
	auto kill = [&] {
		if (done)
			return;
		done = true;
		CSharedLog::Instance().Add("deleted");
		delete target;
	};
	std::string which = c.callback;
	if (which == "Input")
		actor->onInput = kill;
	else if (which == "Output")
		actor->onOutput = kill;
	else if (which == "Timer")
		actor->onTimer = [&](int) { kill(); };
	else
		actor->onEvent = [&](int, unsigned int, void *) {
			kill();
			return 0;
		};
	for (CRecordingHandler *h : {actor, victim}) {
		reactor.RegisterIO(h);
		h->SetTimer(1, 0);
		h->PostEvent(0x10, 0, nullptr);
	}
	actorPair.Feed();
	victimPair.Feed();
	for (int pass = 0; pass < 3; pass++) {
		reactor.DispatchIOs();
		reactor.CheckTimer();
		reactor.DispatchEvents();
	}
	Lines log = CSharedLog::Instance().Take();
	auto mark = std::find(log.begin(), log.end(), "deleted");
	ASSERT_NE(mark, log.end());
	for (auto it = mark + 1; it != log.end(); ++it)
		EXPECT_NE(it->rfind(targetName, 0), 0u) << *it << " after the delete";
	EXPECT_NE(std::find(mark + 1, log.end(), (c.self ? "victim.in" : "actor.in")), log.end())
		<< "the survivor keeps being served";
	delete (c.self ? victim : actor);
}

INSTANTIATE_TEST_SUITE_P(EveryCallback, DeleteInsideCallback,
	::testing::Values(DeleteCase{"Input", true}, DeleteCase{"Input", false},
		DeleteCase{"Output", true}, DeleteCase{"Output", false}, DeleteCase{"Timer", true},
		DeleteCase{"Timer", false}, DeleteCase{"Event", true}, DeleteCase{"Event", false}),
	[](const ::testing::TestParamInfo<DeleteCase> &param) { return CaseName(param.param); });
