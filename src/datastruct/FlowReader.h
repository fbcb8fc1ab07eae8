// Cursor over a flow: reads message after message and starts again at message 0 when the
// flow moves to another phase. No lock: a reader belongs to one thread (a session's reactor
// thread) and calls the flow only through the flow's own, possibly locked, operations. The
// flow is not owned.
#ifndef ORVEX_DATASTRUCT_FLOWREADER_H
#define ORVEX_DATASTRUCT_FLOWREADER_H

#include <stdint.h>

class CReadOnlyFlow;
class CPackage;

class CFlowReader
{
public:
	CFlowReader();
	virtual ~CFlowReader();
	CFlowReader(const CFlowReader &) = delete;
	CFlowReader &operator=(const CFlowReader &) = delete;

	// Starts at startId in the flow's current phase; returns 0.
	int AttachFlow(CReadOnlyFlow *flow, int startId);
	CReadOnlyFlow *DetachFlow();
	// The next message's length, or -1 when there is none (yet).
	int GetNext(void *buffer, int length);
	// Reads into the package's open window (open it first, normally with AllocateMax) and
	// shortens the window to the message; false leaves the window as it was.
	bool GetNext(CPackage *package);

	int GetNextId() const { return m_nextId; }
	// Moves the cursor within the phase it remembers (a later phase change still restarts).
	void SetNextId(int id) { m_nextId = id; }

private:
	CReadOnlyFlow *m_flow;
	uint16_t m_phase;
	int m_nextId;
};

#endif
