#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "EventTestSupport.h"
#include "event/SelectReactor.h"
#include "support/WaitableCount.h"

namespace {

void IgnoreSignal(int) {}

// Installs a do-nothing SIGUSR1 handler without SA_RESTART, so that blocking calls of the
// signalled threads really see EINTR.
class CSignalScope
{
public:
	CSignalScope()
	{
		struct sigaction action = {};
		action.sa_handler = IgnoreSignal;
		sigemptyset(&action.sa_mask);
		action.sa_flags = 0;
		sigaction(SIGUSR1, &action, &m_old);
	}
	~CSignalScope() { sigaction(SIGUSR1, &m_old, nullptr); }

private:
	struct sigaction m_old;
};

// Checks each poster's events arrive in order and counts them; answers sends with a
// value derived from the param. Only the loop thread (or, after the end, a caller under
// the dispatcher's mutex) runs it.
class CCountingHandler : public CEventHandler
{
public:
	static const int POSTERS = 3;

	explicit CCountingHandler(CReactor *reactor) : CEventHandler(reactor)
	{
		for (int i = 0; i < POSTERS; i++) {
			m_delivered[i] = 0;
			m_next[i] = 0;
		}
	}
	int HandleEvent(int eventId, unsigned int param, void *) override
	{
		if (eventId == 0x300) {
			m_loopThread = pthread_self();
			return 0;
		}
		if (eventId >= 0x100 && eventId < 0x100 + POSTERS) {
			int poster = eventId - 0x100;
			if (param < m_next[poster])
				m_outOfOrder++;
			m_next[poster] = param + 1;
			m_delivered[poster]++;
			return 0;
		}
		return static_cast<int>(param * 3 + 1);
	}

	unsigned int m_delivered[POSTERS];
	unsigned int m_next[POSTERS];
	int m_outOfOrder = 0;
	pthread_t m_loopThread = 0;
};

// Counts the instances alive, so a test can wait until every one has been deleted.
class CCountedHandler : public CRecordingHandler
{
public:
	CCountedHandler(CReactor *reactor, const char *name) : CRecordingHandler(reactor, name) { s_alive++; }
	~CCountedHandler() override { s_alive--; }
	static std::atomic<int> s_alive;
};
std::atomic<int> CCountedHandler::s_alive{0};

} // namespace

// Several program threads send and post while SIGUSR1 is fired at them and at the loop:
// every send gets its own answer, no accepted post is lost or reordered, and the stop
// arriving in the middle of it leaves no sender waiting.
TEST(EventStress, SendersAndPostersUnderSignalsGetEveryAnswerAndLoseNothing)
{
	CSignalScope signals;
	CSelectReactor reactor;
	CCountingHandler handler(&reactor);
	ASSERT_TRUE(reactor.Create());
	handler.SendEvent(0x300, 0, nullptr);
	const pthread_t loopThread = handler.m_loopThread;

	const int senders = 4;
	const unsigned int sendsEach = 3000;
	const unsigned int postsEach = 20000;
	std::atomic<int> wrongAnswers{0};
	std::vector<pthread_t> targets(senders + CCountingHandler::POSTERS);
	const int workers = static_cast<int>(targets.size());
	std::vector<unsigned int> accepted(CCountingHandler::POSTERS, 0);
	std::vector<std::thread> threads;
	CWaitableCount ready;
	CWaitableCount finished;
	std::atomic<bool> loopStopped{false};
	CWaitableCount signalsStopped;
	// A finished worker stays alive, asleep, while signals may still be aimed at it.
	auto finish = [&] {
		finished.Add();
		signalsStopped.WaitAtLeast(1);
	};

	for (int s = 0; s < senders; s++) {
		threads.emplace_back([&, s] {
			targets[s] = pthread_self();
			ready.Add();
			for (unsigned int i = 0; i < sendsEach; i++) {
				unsigned int param = static_cast<unsigned int>(s) * 100000u + i;
				if (handler.SendEvent(0x200, param, nullptr) != static_cast<int>(param * 3 + 1))
					wrongAnswers++;
			}
			finish();
		});
	}
	for (int p = 0; p < CCountingHandler::POSTERS; p++) {
		threads.emplace_back([&, p] {
			targets[senders + p] = pthread_self();
			ready.Add();
			unsigned int count = 0;
			for (unsigned int i = 0; i < postsEach; i++) {
				if (handler.PostEvent(0x100 + p, i, nullptr))
					count++;
				else if (loopStopped.load())
					break; // nobody drains the queue any more: every later post is refused too
				else
					std::this_thread::sleep_for(std::chrono::microseconds(20)); // the loop drains
			}
			accepted[p] = count;
			finish();
		});
	}
	ready.WaitAtLeast(workers);

	std::atomic<long> signalsSent{0};
	// The loop thread is signalled too (its wait is cut short), until the stop comes near.
	std::atomic<bool> spareLoop{false};
	CWaitableCount loopSpared;
	std::thread signaller([&] {
		while (finished.Load() < workers) {
			for (int t = 0; t < workers; t++)
				pthread_kill(targets[t], SIGUSR1);
			if (!spareLoop.load())
				pthread_kill(loopThread, SIGUSR1);
			else if (loopSpared.Load() == 0)
				loopSpared.Add();
			signalsSent++;
			std::this_thread::sleep_for(std::chrono::microseconds(50));
		}
		loopSpared.Add(); // the work may have ended first
	});

	// Stop while the senders may still be busy: late sends then run inline.
	finished.WaitAtLeast(senders / 2);
	spareLoop = true;
	loopSpared.WaitAtLeast(1);
	std::thread stopper([&] { reactor.Stop(0); });
	stopper.join();
	loopStopped = true;
	signaller.join(); // ends once every worker has finished
	signalsStopped.Add();
	for (std::thread &t : threads)
		t.join();
	ASSERT_TRUE(reactor.Join());

	EXPECT_EQ(wrongAnswers.load(), 0);
	EXPECT_GT(signalsSent.load(), 0);
	EXPECT_EQ(handler.m_outOfOrder, 0);
	// Posts accepted after the loop ended stay queued: deliver them now to count them.
	reactor.DispatchEvents();
	for (int p = 0; p < CCountingHandler::POSTERS; p++)
		EXPECT_EQ(handler.m_delivered[p], accepted[p]) << "poster " << p;
	EXPECT_EQ(handler.m_outOfOrder, 0);
}

// Handlers on the loop thread delete each other and themselves while a program thread
// keeps posting to a stable handler: nothing is called after its deletion (the deleted
// objects are poisoned under the sanitizers) and the loop keeps going.
TEST(EventStress, HandlersDeletingEachOtherWhileEventsFlow)
{
	CSelectReactor reactor;
	CRecordingHandler stable(&reactor, "stable");
	std::atomic<int> churn{0};
	stable.onEvent = [&](int, unsigned int, void *) {
		// Make four handlers with timers and events queued, then delete them in an order
		// that leaves events, timers and IO registrations of deleted ones behind.
		auto *a = new CCountedHandler(&reactor, "a");
		auto *b = new CCountedHandler(&reactor, "b");
		auto *c = new CCountedHandler(&reactor, "c");
		auto *d = new CCountedHandler(&reactor, "d");
		a->SetTimer(1, 0);
		b->SetTimer(1, 0);
		c->SetTimer(2, 0);
		d->SetTimer(2, 0);
		a->PostEvent(0x10, 0, nullptr);
		b->PostEvent(0x10, 0, nullptr);
		c->PostEvent(0x10, 0, nullptr);
		d->PostEvent(0x10, 0, nullptr);
		reactor.RegisterIO(a);
		reactor.RegisterIO(b);
		reactor.RegisterIO(d);
		b->onTimer = [a, b](int) {
			delete a;
			delete b;
		};
		// c's event deletes d, whose event is queued behind it. Whichever of them did not
		// fit in the queue is deleted by its timer instead; the flag keeps d from being
		// deleted twice.
		auto dAlive = std::make_shared<bool>(true);
		c->onEvent = [c, d, dAlive](int, unsigned int, void *) {
			if (*dAlive) {
				*dAlive = false;
				delete d;
			}
			delete c;
			return 0;
		};
		c->onTimer = [c](int) { delete c; };
		d->onTimer = [d, dAlive](int) {
			*dAlive = false;
			delete d;
		};
		churn++;
		return 0;
	};
	ASSERT_TRUE(reactor.Create());
	// A refused post is tried again while the loop drains the queue, within a time limit.
	for (int i = 0; i < 500; i++)
		ASSERT_TRUE(WaitFor([&] { return stable.PostEvent(0x20, 0, nullptr); }));
	ASSERT_TRUE(WaitFor([&] { return churn.load() == 500; }));
	ASSERT_TRUE(WaitFor([&] { return CCountedHandler::s_alive.load() == 0; }));
	reactor.Stop(0);
	ASSERT_TRUE(reactor.Join());
}
