#include "support/recorders/RecordingUserApi.h"

std::vector<TFacadeCall> CRecordingUserApi::Calls() const
{
	std::lock_guard<std::mutex> guard(m_mutex);
	return m_calls;
}

std::vector<int> CRecordingUserApi::Slots() const
{
	std::lock_guard<std::mutex> guard(m_mutex);
	return m_slots;
}

void CRecordingUserApi::Clear()
{
	std::lock_guard<std::mutex> guard(m_mutex);
	m_calls.clear();
	m_slots.clear();
}

void CRecordingUserApi::Add(int slot, const char *name, std::vector<std::intptr_t> args)
{
	std::lock_guard<std::mutex> guard(m_mutex);
	m_slots.push_back(slot);
	m_calls.push_back(TFacadeCall{name, std::move(args)});
}

// Each operation adds its slot, name and arguments and answers m_result (an int),
// m_tradingDay (the trading day) or nothing; RegisterSpi also keeps the callback object.
#include "testgen/RecordingUserApiRows.inc"
