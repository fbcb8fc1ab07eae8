// A callback object for tests: records every callback it receives, in order, with copies of
// its record and response information. Called on any thread; read it from the test thread
// (WaitFor on CallCount, then Calls).
#ifndef ORVEX_TESTS_SUPPORT_RECORDERS_RECORDINGUSERSPI_H
#define ORVEX_TESTS_SUPPORT_RECORDERS_RECORDINGUSERSPI_H

#include <stddef.h>

#include <mutex>
#include <string>
#include <vector>

#include "OrvexFtdcUserApi.h"

struct TUserSpiCall
{
	std::string name;         // the callback
	std::string recordType;   // its record type without prefix and suffix; empty when none
	bool hasRecord = false;   // false for a null record
	std::string record;       // the record's bytes
	bool hasRspInfo = false;
	COrvexFtdcRspInfoField rspInfo = {};
	int requestId = 0;
	bool isLast = false;
	int value = 0;            // the int of a front event
};

class CRecordingUserSpi final : public COrvexFtdcUserSpi
{
public:
	std::vector<TUserSpiCall> Calls() const;
	size_t CallCount() const;
	void Clear();

	// One override a callback, from the user callback slot list.
#include "testgen/RecordingUserSpiOverrides.inc"

private:
	void Add(const TUserSpiCall &call);

	mutable std::mutex m_mutex;  // guards m_calls
	std::vector<TUserSpiCall> m_calls;
};

#endif
