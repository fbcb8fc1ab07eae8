// A count that test threads raise and other threads wait on, asleep: a latch (wait for n), a
// gate (wait for 1) or a progress signal (wait until a condition that only the counting
// thread moves holds). Any thread may call any method; waits interrupted by a signal go on
// waiting.
#ifndef ORVEX_TESTS_SUPPORT_WAITABLECOUNT_H
#define ORVEX_TESTS_SUPPORT_WAITABLECOUNT_H

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

class CWaitableCount
{
public:
	void Add(int n = 1)
	{
		// Raised under the lock, so that a waiter cannot test its condition between the
		// change and the wake-up and then sleep through it.
		std::lock_guard<std::mutex> guard(m_lock);
		m_count.fetch_add(n);
		m_changed.notify_all();
	}

	int Load() const { return m_count.load(); }

	// Blocks until the count is at least n; for threads that must meet, which a lost
	// partner leaves hanging until the test's time limit.
	void WaitAtLeast(int n)
	{
		std::unique_lock<std::mutex> guard(m_lock);
		m_changed.wait(guard, [&] { return m_count.load() >= n; });
	}

	// Blocks until condition() holds, trying it again after each Add: the condition must
	// only become true through this count's Add. False when timeoutMs passed first.
	bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 20000)
	{
		// Tried first without the lock: a thread that need not wait does not meet the
		// counting thread on it, which would change how the two interleave.
		if (condition())
			return true;
		std::unique_lock<std::mutex> guard(m_lock);
		return m_changed.wait_for(guard, std::chrono::milliseconds(timeoutMs), condition);
	}

private:
	std::mutex m_lock;
	std::condition_variable m_changed;
	std::atomic<int> m_count{0};
};

#endif
