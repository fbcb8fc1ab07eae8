// The store behind the facades' recording callback objects: every call, in order, with its
// arguments. Add is called on any thread; read it from the test thread.
#ifndef ORVEX_TESTS_SUPPORT_RECORDERS_FACADECALLRECORDER_H
#define ORVEX_TESTS_SUPPORT_RECORDERS_FACADECALLRECORDER_H

#include <cstdint>
#include <mutex>
#include <vector>

#include "support/recorders/FacadeCall.h"

class CFacadeCallRecorder
{
public:
	std::vector<TFacadeCall> Calls() const;
	void Clear();

protected:
	void Add(const char *name, std::vector<std::intptr_t> args);

private:
	mutable std::mutex m_mutex;  // guards m_calls
	std::vector<TFacadeCall> m_calls;
};

#endif
