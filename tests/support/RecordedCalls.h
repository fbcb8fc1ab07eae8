// Counting the calls a recording callback object saw, by name: for the generated recorders,
// whose Calls() lists every call with its name. Test thread; the recorder locks its list.
#ifndef ORVEX_TESTS_SUPPORT_RECORDEDCALLS_H
#define ORVEX_TESTS_SUPPORT_RECORDEDCALLS_H

#include <stddef.h>

#include <string>

#include "support/WaitFor.h"

template <class TRecorder>
size_t CountCalls(const TRecorder &recorder, const std::string &name)
{
	size_t n = 0;
	for (const auto &call : recorder.Calls())
		n += call.name == name;
	return n;
}

// Until the recorder has seen count calls of the name.
template <class TRecorder>
bool WaitForCalls(const TRecorder &recorder, const std::string &name, size_t count = 1, int timeoutMs = 20000)
{
	return WaitFor([&] { return CountCalls(recorder, name) >= count; }, timeoutMs);
}

#endif
