#include "support/ManualClock.h"

CClock *InstallTestClock(CClock *clock)
{
	CClock *previous = CClock::GetDefault();
	CClock::SetDefault(clock);
	return previous;
}
