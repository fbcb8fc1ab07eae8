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
		struct timespec ts;
		clock_gettime(CLOCK_MONOTONIC, &ts);
		return static_cast<unsigned long long>(ts.tv_sec) * 1000ULL +
			static_cast<unsigned long long>(ts.tv_nsec / 1000000);
	}
};

CMonotonicClock g_MonotonicClock;
std::atomic<CClock *> g_pDefaultClock{&g_MonotonicClock};

} // namespace

CClock *CClock::GetDefault() { return g_pDefaultClock.load(std::memory_order_acquire); }

void SetDefaultClock(CClock *clock)
{
	g_pDefaultClock.store(clock != nullptr ? clock : &g_MonotonicClock, std::memory_order_release);
}
