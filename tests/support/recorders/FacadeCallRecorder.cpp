/*
 * Every member takes one mutex, so Add on any thread never races a reader. Calls hands out a copy.
 */
#include "support/recorders/FacadeCallRecorder.h"

std::vector<TFacadeCall> CFacadeCallRecorder::Calls() const
{
	std::lock_guard<std::mutex> guard(m_mutex);
	return m_calls;
}

void CFacadeCallRecorder::Clear()
{
	std::lock_guard<std::mutex> guard(m_mutex);
	m_calls.clear();
}

void CFacadeCallRecorder::Add(const char *name, std::vector<std::intptr_t> args)
{
	std::lock_guard<std::mutex> guard(m_mutex);
	m_calls.push_back(TFacadeCall{name, std::move(args)});
}
