// A flow that keeps no messages, only how many were accepted in the current phase (the
// trading day's number), both in a six-byte file under the API's path prefix: big-endian
// u16 phase, then u32 count. No lock: the owner serialises every call (the subscriber that
// counts with it holds its own lock). Owns its open file.
#ifndef ORVEX_USERAPI_ORVEXUSERFLOW_H
#define ORVEX_USERAPI_ORVEXUSERFLOW_H

#include <stdio.h>

#include "datastruct/Flow.h"

class COrvexUserFlow : public CFlow
{
public:
	// Opens "<pathPrefix><name>.con" (created when missing). With reuse, a file of six
	// bytes gives phase and count; otherwise both start at 0 and are written at once, and
	// an existing file of another size is reported on standard output. A file that can be
	// neither opened nor initialised is a fatal error.
	COrvexUserFlow(const char *name, const char *pathPrefix, bool reuse);
	~COrvexUserFlow() override;

	int GetCount() override { return static_cast<int>(m_count); }
	uint16_t GetCommPhaseNo() override { return m_phase; }
	// A counter flow keeps no messages: fatal.
	int Get(int id, void *buffer, int length) override;
	// A different phase restarts the count at 0 and is stored at once.
	void SetCommPhaseNo(uint16_t phase) override;
	// Sets the count and stores it; false when the file write fails.
	bool Truncate(int count) override;
	// Counts one message (its bytes are not kept) and stores the count; returns the count
	// before the increment.
	int Append(void *data, int length) override;
	const int *GetCountPtr() override { return reinterpret_cast<const int *>(&m_count); }

private:
	// Takes phase and count from the file's six bytes; false when they cannot be read.
	bool ReadHeader();
	// One positioned write of all six bytes (no stdio buffer holds any of them).
	bool WriteHeader();

	FILE *m_file;
	uint16_t m_phase;
	uint32_t m_count;
};

#endif
