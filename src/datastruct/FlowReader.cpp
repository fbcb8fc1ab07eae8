/*
 * Moves a cursor through a flow one message at a time. GetNext first compares the flow's phase
 * with the one it remembers and restarts at message 0 when it changed. It then reads message
 * m_nextId only while that is below the flow's count, and advances only after a read that
 * succeeds. The package form reads into the package's window and then shrinks the window to the
 * length read.
 */
#include "datastruct/FlowReader.h"

#include "datastruct/Package.h"
#include "datastruct/ReadOnlyFlow.h"

CFlowReader::CFlowReader() : m_flow(nullptr), m_phase(0), m_nextId(0)
{
}

CFlowReader::~CFlowReader()
{
	DetachFlow();
}

int CFlowReader::AttachFlow(CReadOnlyFlow *flow, int startId)
{
	m_flow = flow;
	m_phase = flow != nullptr ? flow->GetCommPhaseNo() : 0;
	m_nextId = startId;
	return 0;
}

CReadOnlyFlow *CFlowReader::DetachFlow()
{
	CReadOnlyFlow *flow = m_flow;
	m_flow = nullptr;
	return flow;
}

int CFlowReader::GetNext(void *buffer, int length)
{
	if (m_flow == nullptr)
		return -1;
	uint16_t phase = m_flow->GetCommPhaseNo();
	if (phase != m_phase) {
		// The flow restarted its numbering with the new phase.
		m_phase = phase;
		m_nextId = 0;
	}
	if (m_nextId >= m_flow->GetCount())
		return -1;
	int result = m_flow->Get(m_nextId, buffer, length);
	// A failed Get leaves the cursor where it was, so the same message is tried again on the next
	// call.
	if (result >= 0)
		m_nextId++;
	return result;
}

bool CFlowReader::GetNext(CPackage *package)
{
	int length = GetNext(package->Address(), package->Length());
	if (length < 0)
		return false;
	package->Truncate(length);
	package->ValidPackage();
	return true;
}
