// A clock that moves only when the test says so, and the scope that makes a clock the
// default for what is built inside it. The clock is read from any thread; the test moves it.
// InstallTestClock is the one place where the tests set the clock hook.
#ifndef ORVEX_TESTS_SUPPORT_MANUALCLOCK_H
#define ORVEX_TESTS_SUPPORT_MANUALCLOCK_H

#include <atomic>

#include "event/Clock.h"

class CManualClock : public CClock
{
public:
	static const unsigned long long DEFAULT_START_MS = 1000000000ULL;

	explicit CManualClock(unsigned long long startMs = DEFAULT_START_MS) : m_now(startMs) {}
	unsigned long long GetMonotonicMs() override { return m_now.load(); }
	void Set(unsigned long long ms) { m_now.store(ms); }
	void Advance(unsigned long long ms) { m_now.fetch_add(ms); }

private:
	std::atomic<unsigned long long> m_now;
};

// Makes clock the default clock (null: the system's); returns the default it replaced. The
// caller keeps the clock alive while anything built under it runs.
CClock *InstallTestClock(CClock *clock);

// The clock is the default while the scope lives; the previous default comes back after.
class CClockScope
{
public:
	explicit CClockScope(CClock *clock) : m_previous(InstallTestClock(clock)) {}
	~CClockScope() { InstallTestClock(m_previous); }
	CClockScope(const CClockScope &) = delete;
	CClockScope &operator=(const CClockScope &) = delete;

private:
	CClock *m_previous;
};

// Installs a clock (none: keeps the default) for the construction of what derives from it or
// follows it as a member; Restore brings the previous default back.
class CClockDuringConstruction
{
public:
	explicit CClockDuringConstruction(CClock *clock)
		: m_bInstalled(clock != nullptr), m_previous(clock != nullptr ? InstallTestClock(clock) : nullptr)
	{
	}
	void Restore()
	{
		if (m_bInstalled)
			InstallTestClock(m_previous);
		m_bInstalled = false;
	}

private:
	bool m_bInstalled;
	CClock *m_previous;
};

#endif
