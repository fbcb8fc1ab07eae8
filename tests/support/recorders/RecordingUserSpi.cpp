/*
 * Builds one TUserSpiCall per callback and appends it under the mutex. Readers get a copy of the
 * list or just its size.
 */
#include "support/recorders/RecordingUserSpi.h"

namespace {

// Copies sizeof(TRecord) raw bytes of the record and the response information by value, so the
// entry stays valid after the caller reuses its buffers. A null pointer only leaves the matching
// has-flag false.
template <class TRecord>
TUserSpiCall Call(const char *name, const char *type, const TRecord *record,
	const COrvexFtdcRspInfoField *rspInfo, int requestId, bool isLast)
{
	TUserSpiCall call;
	call.name = name;
	call.recordType = type;
	call.hasRecord = record != nullptr;
	if (record != nullptr)
		call.record.assign(reinterpret_cast<const char *>(record), sizeof(TRecord));
	call.hasRspInfo = rspInfo != nullptr;
	if (rspInfo != nullptr)
		call.rspInfo = *rspInfo;
	call.requestId = requestId;
	call.isLast = isLast;
	return call;
}

// A front event carries only a name and one int; every other field keeps its default.
TUserSpiCall Event(const char *name, int value)
{
	TUserSpiCall call;
	call.name = name;
	call.value = value;
	return call;
}

} // namespace

std::vector<TUserSpiCall> CRecordingUserSpi::Calls() const
{
	std::lock_guard<std::mutex> guard(m_mutex);
	return m_calls;
}

size_t CRecordingUserSpi::CallCount() const
{
	std::lock_guard<std::mutex> guard(m_mutex);
	return m_calls.size();
}

void CRecordingUserSpi::Clear()
{
	std::lock_guard<std::mutex> guard(m_mutex);
	m_calls.clear();
}

void CRecordingUserSpi::Add(const TUserSpiCall &call)
{
	std::lock_guard<std::mutex> guard(m_mutex);
	m_calls.push_back(call);
}

// Each callback adds a Call (a response, notice or error) or an Event (a front event).
#include "testgen/RecordingUserSpiRows.inc"
