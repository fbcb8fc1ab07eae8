// Helpers shared by the event-loop tests: a recording handler and a log shared by handlers.
#ifndef ORVEX_TESTS_EVENT_EVENTTESTSUPPORT_H
#define ORVEX_TESTS_EVENT_EVENTTESTSUPPORT_H

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "support/ManualClock.h"
#include "support/WaitFor.h"
#include "event/EventHandler.h"
#include "event/SelectReactor.h"
#include "utility/TestHooks.h"

// Records every callback as text; hooks run inside the callbacks. The log is guarded so
// tests on the program thread may read it while the reactor runs.
class CRecordingHandler : public CEventHandler
{
public:
	CRecordingHandler(CReactor *reactor, const char *name, int readFd = 0, int writeFd = 0)
		: CEventHandler(reactor), m_name(name), m_readFd(readFd), m_writeFd(writeFd)
	{
	}

	int HandleInput() override
	{
		Record("in");
		if (onInput)
			onInput();
		return 0;
	}
	int HandleOutput() override
	{
		Record("out");
		if (onOutput)
			onOutput();
		return 0;
	}
	void OnTimer(int timerId) override
	{
		Record("timer" + std::to_string(timerId));
		if (onTimer)
			onTimer(timerId);
	}
	int HandleEvent(int eventId, unsigned int param, void *data) override
	{
		Record("event" + std::to_string(eventId) + ":" + std::to_string(param));
		if (onEvent)
			return onEvent(eventId, param, data);
		return static_cast<int>(param) * 2;
	}
	void GetIds(int *readId, int *writeId) override
	{
		*readId = m_readFd;
		*writeId = m_writeFd;
	}

	void SetIds(int readFd, int writeFd)
	{
		m_readFd = readFd;
		m_writeFd = writeFd;
	}

	std::vector<std::string> Log()
	{
		std::lock_guard<std::mutex> guard(m_logLock);
		return m_log;
	}
	size_t LogSize()
	{
		std::lock_guard<std::mutex> guard(m_logLock);
		return m_log.size();
	}
	void ClearLog()
	{
		std::lock_guard<std::mutex> guard(m_logLock);
		m_log.clear();
	}

	std::function<void()> onInput;
	std::function<void()> onOutput;
	std::function<void(int)> onTimer;
	std::function<int(int, unsigned int, void *)> onEvent;

private:
	void Record(const std::string &what);

	std::string m_name;
	int m_readFd;
	int m_writeFd;
	std::mutex m_logLock;
	std::vector<std::string> m_log;
	friend class CSharedLog;
};

// One log for several handlers, so the order of calls across handlers can be checked.
class CSharedLog
{
public:
	static CSharedLog &Instance()
	{
		static CSharedLog log;
		return log;
	}
	void Add(const std::string &line)
	{
		std::lock_guard<std::mutex> guard(m_lock);
		m_lines.push_back(line);
	}
	std::vector<std::string> Take()
	{
		std::lock_guard<std::mutex> guard(m_lock);
		std::vector<std::string> lines;
		lines.swap(m_lines);
		return lines;
	}

private:
	std::mutex m_lock;
	std::vector<std::string> m_lines;
};

inline void CRecordingHandler::Record(const std::string &what)
{
	{
		std::lock_guard<std::mutex> guard(m_logLock);
		m_log.push_back(what);
	}
	CSharedLog::Instance().Add(m_name + "." + what);
}

#endif
