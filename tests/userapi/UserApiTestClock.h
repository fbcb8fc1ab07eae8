// A clock the test moves by hand, installed as the default clock for the fixture's life, so
// that flow control, heartbeats and warnings see whole seconds pass without any sleep.
#ifndef ORVEX_TESTS_USERAPI_USERAPITESTCLOCK_H
#define ORVEX_TESTS_USERAPI_USERAPITESTCLOCK_H

#include <atomic>

#include "event/Clock.h"

class CManualClock : public CClock
{
public:
	// Starts at a whole second well away from 0 and installs itself.
	CManualClock() : m_ms(1000000) { CClock::SetDefault(this); }
	~CManualClock() override { CClock::SetDefault(nullptr); }

	unsigned long long GetMonotonicMs() override { return m_ms.load(); }
	void Advance(unsigned long long ms) { m_ms += ms; }
	void AdvanceSeconds(int seconds) { m_ms += static_cast<unsigned long long>(seconds) * 1000ULL; }

private:
	std::atomic<unsigned long long> m_ms;
};

#endif
