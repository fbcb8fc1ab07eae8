// An internal user API object for tests: records every operation, in order, with its
// arguments and the slot it came in by, and answers with Result() and TradingDay().
// Release records like any other operation and frees nothing: the test owns it.
#ifndef ORVEX_TESTS_SUPPORT_RECORDERS_RECORDINGUSERAPI_H
#define ORVEX_TESTS_SUPPORT_RECORDERS_RECORDINGUSERAPI_H

#include <cstdint>
#include <mutex>
#include <vector>

#include "OrvexFtdcUserApi.h"
#include "support/recorders/FacadeCall.h"

class CRecordingUserApi final : public COrvexFtdcUserApi
{
public:
	std::vector<TFacadeCall> Calls() const;
	void Clear();

	// The slot of each recorded call, in order.
	std::vector<int> Slots() const;
	void SetResult(int result) { m_result = result; }
	int Result() const { return m_result; }
	const char *TradingDay() const { return m_tradingDay; }
	COrvexFtdcUserSpi *Spi() const { return m_pSpi; }

	// One override an operation, from the user API slot list.
#include "testgen/RecordingUserApiOverrides.inc"

private:
	void Add(int slot, const char *name, std::vector<std::intptr_t> args);

	mutable std::mutex m_mutex;  // guards m_calls and m_slots
	std::vector<TFacadeCall> m_calls;
	std::vector<int> m_slots;
	int m_result = 0;
	const char *m_tradingDay = "20261214";
	COrvexFtdcUserSpi *m_pSpi = nullptr;
};

#endif
