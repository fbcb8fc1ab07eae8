// Ends the process with a message when a test has not finished long after it should have:
// a deadlock then shows as this report instead of a test killed from outside without a
// word. Made and destroyed on the test's thread; it watches from a thread of its own.
#ifndef ORVEX_TESTS_SUPPORT_WATCHDOG_H
#define ORVEX_TESTS_SUPPORT_WATCHDOG_H

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CWatchdog
{
public:
	// what: printed after "watchdog: " when the time runs out.
	CWatchdog(int seconds, const std::string &what);
	// Disarms and joins.
	~CWatchdog();
	CWatchdog(const CWatchdog &) = delete;
	CWatchdog &operator=(const CWatchdog &) = delete;

private:
	void Watch(int seconds);

	std::string m_what;
	std::mutex m_mutex; // guards m_disarmed
	std::condition_variable m_disarm;
	bool m_disarmed = false;
	std::thread m_thread;
};

#endif
