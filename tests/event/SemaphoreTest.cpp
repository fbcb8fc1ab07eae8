/*
 * Tests CSemaphore. UnLock raises the count and can report the new value. A Lock blocked on a zero
 * count returns true only after a post, even while SIGUSR1 keeps interrupting it.
 */
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "event/Semaphore.h"
#include "support/WaitableCount.h"

namespace {

void IgnoreSignal(int) {}

} // namespace

TEST(Semaphore, UnLockReportsTheNewCount)
{
	CSemaphore semaphore(2);
	int value = -1;
	EXPECT_TRUE(semaphore.UnLock(&value));
	// The starting count of 2 plus one UnLock gives 3.
	EXPECT_EQ(value, 3);
	EXPECT_TRUE(semaphore.Lock());
	EXPECT_TRUE(semaphore.UnLock());
	EXPECT_TRUE(semaphore.UnLock(&value));
	// Lock took it back to 2, and two UnLocks bring it to 4.
	EXPECT_EQ(value, 4);
}

// A signal that interrupts the wait (no SA_RESTART) must not end it: only a post does.
TEST(Semaphore, WaitInterruptedBySignalsReturnsOnlyAfterThePost)
{
	struct sigaction action = {};
	struct sigaction old;
	action.sa_handler = IgnoreSignal;
	sigemptyset(&action.sa_mask);
	sigaction(SIGUSR1, &action, &old);

	CSemaphore semaphore(0);
	CWaitableCount started;
	std::atomic<bool> returned{false};
	std::atomic<bool> result{false};
	pthread_t waiterId;
	std::thread waiter([&] {
		waiterId = pthread_self();
		started.Add();
		result = semaphore.Lock();
		returned = true;
	});
	// waiterId is set before the waiter counts itself, so the signals below go to the right
	// thread.
	started.WaitAtLeast(1);
	for (int i = 0; i < 20; i++) {
		pthread_kill(waiterId, SIGUSR1);
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	EXPECT_FALSE(returned.load());
	semaphore.UnLock();
	waiter.join();
	EXPECT_TRUE(returned.load());
	EXPECT_TRUE(result.load());

	sigaction(SIGUSR1, &old, nullptr);
}
