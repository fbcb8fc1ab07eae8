// A test's helper thread that runs until it is told to stop: its loop checks the flag it is
// given. The destructor stops and joins it, so a test that ends early at a failed ASSERT
// still ends cleanly instead of leaving a joinable std::thread behind (which terminates the
// program). Created and stopped on the test's thread; what the loop touches must outlive
// the object, so declare it after them.
#ifndef ORVEX_TESTS_SUPPORT_STOPPINGTHREAD_H
#define ORVEX_TESTS_SUPPORT_STOPPINGTHREAD_H

#include <atomic>
#include <functional>
#include <thread>

class CStoppingThread
{
public:
	explicit CStoppingThread(const std::function<void(const std::atomic<bool> &stop)> &loop);
	~CStoppingThread();
	CStoppingThread(const CStoppingThread &) = delete;
	CStoppingThread &operator=(const CStoppingThread &) = delete;

	// Sets the flag and joins the thread; idempotent.
	void Stop();

private:
	std::atomic<bool> m_stop{false};
	std::thread m_thread;
};

#endif
