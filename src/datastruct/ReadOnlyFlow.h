// Reading side of a flow: numbered messages of one phase (the trading day's number),
// numbered densely from 0. Whether the calls are thread-safe is up to the implementation.
#ifndef ORVEX_DATASTRUCT_READONLYFLOW_H
#define ORVEX_DATASTRUCT_READONLYFLOW_H

#include <stdint.h>

class CReadOnlyFlow
{
public:
	CReadOnlyFlow() {}
	virtual ~CReadOnlyFlow() {}
	CReadOnlyFlow(const CReadOnlyFlow &) = delete;
	CReadOnlyFlow &operator=(const CReadOnlyFlow &) = delete;

	// The number the next appended message gets.
	virtual int GetCount() = 0;
	// 0 for a flow that never had a phase.
	virtual uint16_t GetCommPhaseNo() = 0;
	// Copies message id into buffer and returns its length; negative when the message is not
	// available. Callers ask only below GetCount(); a buffer shorter than the message is a
	// fatal error, never a cut copy.
	virtual int Get(int id, void *buffer, int length) = 0;
};

#endif
