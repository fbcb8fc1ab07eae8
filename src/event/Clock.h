// The time source of every event loop: monotonic milliseconds from an arbitrary origin.
// Dispatchers read it once per pass; anything else that measures an interval reads the
// same default clock, so a test that installs its own clock moves all of them. Any thread.
#ifndef ORVEX_EVENT_CLOCK_H
#define ORVEX_EVENT_CLOCK_H

class CClock
{
public:
	virtual ~CClock() {}

	// Milliseconds since an arbitrary fixed origin; never goes backwards on the system clock.
	virtual unsigned long long GetMonotonicMs() = 0;
	// True when the clock moves with real time by itself, so that a loop may sleep until
	// its next timer; a clock that a test moves is not.
	virtual bool IsRealTime() const { return false; }

	// The clock that dispatchers created from now on read (the system's monotonic clock
	// unless a test installed another through SetDefaultClock, utility/TestHooks.h).
	static CClock *GetDefault();

	// The system's monotonic clock in milliseconds, whatever clock a test installed: the
	// waits that block in poll on a socket pass in real time, so their deadlines must too.
	static long long GetRealMonotonicMs();
};

#endif
