/*
 * Arms by starting a waiting thread and disarms in the destructor. The flag is set under the mutex
 * before the wakeup, so the waiting thread either sees it or is woken.
 */
#include "support/Watchdog.h"

#include <stdio.h>
#include <stdlib.h>

#include <chrono>

// m_thread is declared last, so the fields Watch reads exist before the thread starts.
CWatchdog::CWatchdog(int seconds, const std::string &what) : m_what(what), m_thread([this, seconds] { Watch(seconds); })
{
}

CWatchdog::~CWatchdog()
{
	{
		std::lock_guard<std::mutex> guard(m_mutex);
		m_disarmed = true;
	}
	m_disarm.notify_all();
	m_thread.join();
}

void CWatchdog::Watch(int seconds)
{
	std::unique_lock<std::mutex> lock(m_mutex);
	// The predicate rechecks the flag, so spurious wakeups do not count. A false result means the
	// time ran out while still armed.
	if (!m_disarm.wait_for(lock, std::chrono::seconds(seconds), [this] { return m_disarmed; })) {
		fprintf(stderr, "watchdog: %s\n", m_what.c_str());
		abort();
	}
}
