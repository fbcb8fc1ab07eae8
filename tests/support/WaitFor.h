// Waiting on another thread in tests: polls a condition until it holds or a time limit
// passes. For synchronisation only, never for measuring time.
#ifndef ORVEX_TESTS_WAITFOR_H
#define ORVEX_TESTS_WAITFOR_H

#include <chrono>
#include <functional>
#include <thread>

inline bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 20000)
{
	auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (!condition()) {
		if (std::chrono::steady_clock::now() > until)
			return false;
		std::this_thread::sleep_for(std::chrono::microseconds(200));
	}
	return true;
}

#endif
