/*
 * Supplies a process-wide default clock, the monotonic one unless SetDefaultClock swaps it, read
 * and written atomically.
 */
#include "event/Clock.h"

#include <time.h>

#include <atomic>

#include "utility/TestHooks.h"

namespace {

class CMonotonicClock : public CClock
{
public:
	unsigned long long GetMonotonicMs() override
	{
		return static_cast<unsigned long long>(GetRealMonotonicMs());
	}
	bool IsRealTime() const override { return true; }
};

CMonotonicClock g_MonotonicClock;
std::atomic<CClock *> g_pDefaultClock{&g_MonotonicClock};

} // namespace

long long CClock::GetRealMonotonicMs()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	// Seconds and nanoseconds become milliseconds: 12 s and 345678901 ns give 12345.
	return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

CClock *CClock::GetDefault() { return g_pDefaultClock.load(std::memory_order_acquire); }

void SetDefaultClock(CClock *clock)
{
	// Null restores the monotonic clock.
	g_pDefaultClock.store(clock != nullptr ? clock : &g_MonotonicClock, std::memory_order_release);
}
