// A select reactor on a manual clock whose passes the test runs itself: no loop thread,
// everything on the test's thread. The test owns the clock and keeps it alive.
#ifndef ORVEX_TESTS_SUPPORT_STEPPEDREACTOR_H
#define ORVEX_TESTS_SUPPORT_STEPPEDREACTOR_H

#include "event/SelectReactor.h"
#include "support/ManualClock.h"

class CSteppedReactor : private CClockDuringConstruction, public CSelectReactor
{
public:
	explicit CSteppedReactor(CManualClock *clock) : CClockDuringConstruction(clock), m_pClock(clock)
	{
		Restore();
	}
	// Moves the clock, then runs the timers and events that are due.
	void Advance(unsigned long long ms)
	{
		m_pClock->Advance(ms);
		RefreshClock();
		CheckTimer();
		DispatchEvents();
	}
	void Seconds(int n)
	{
		for (int i = 0; i < n; i++)
			Advance(1000);
	}
	// One pass over the descriptors.
	void Pass() { DispatchIOs(); }

private:
	CManualClock *m_pClock;
};

#endif
