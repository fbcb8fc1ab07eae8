// A flow that can be written: appended to, cut back, and moved to another phase (which
// empties it). Whether the calls are thread-safe is up to the implementation.
#ifndef ORVEX_DATASTRUCT_FLOW_H
#define ORVEX_DATASTRUCT_FLOW_H

#include "datastruct/ReadOnlyFlow.h"

class CFlow : public CReadOnlyFlow
{
public:
	// A different phase empties the flow; the same phase changes nothing.
	virtual void SetCommPhaseNo(uint16_t phase) = 0;
	// Cuts the flow back to its first count messages as far as the storage allows; false only
	// when storing the new state fails.
	virtual bool Truncate(int count) = 0;
	// Copies (or only counts) the message; returns its number, or -1 when refused.
	virtual int Append(void *data, int length) = 0;
	// A counter that follows the flow's count for the flow's life, or null.
	virtual const int *GetCountPtr() = 0;
};

#endif
