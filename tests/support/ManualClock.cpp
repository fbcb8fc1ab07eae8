/*
 * Swaps the process's default clock through the test hook and returns the one it replaced.
 */
#include "support/ManualClock.h"

#include "utility/TestHooks.h"

CClock *InstallTestClock(CClock *clock)
{
	CClock *previous = CClock::GetDefault();
	SetDefaultClock(clock);
	return previous;
}
