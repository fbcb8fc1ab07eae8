/*
 * Maps this flow's message numbers onto the under flow's through m_ids. Get and GetPackageIndex
 * check the number against the list and then look up entry id; Get also reads that message from
 * the under flow. Append and both Truncates change only the list, and a change of phase empties
 * it.
 */
#include "datastruct/IndexPackageFlow.h"

#include <stddef.h>

CIndexPackageFlow::CIndexPackageFlow() : m_underFlow(nullptr), m_phase(0) {}

CIndexPackageFlow::~CIndexPackageFlow() {}

int CIndexPackageFlow::Get(int id, void *buffer, int length)
{
	if (m_underFlow == nullptr || id < 0 || id >= GetCount())
		return -1;
	// For example, id 2 with m_ids {5, 9, 12} returns whatever the under flow's Get gives for
	// message 12.
	return m_underFlow->Get(static_cast<int>(m_ids[static_cast<size_t>(id)]), buffer, length);
}

void CIndexPackageFlow::AttachUnderFlow(CReadOnlyFlow *flow)
{
	m_underFlow = flow;
	m_phase = flow->GetCommPhaseNo();
}

CReadOnlyFlow *CIndexPackageFlow::DeatchUnderFlow()
{
	CReadOnlyFlow *flow = m_underFlow;
	m_underFlow = nullptr;
	return flow;
}

bool CIndexPackageFlow::Truncate(int count)
{
	if (count < GetCount())
		m_ids.resize(static_cast<size_t>(count < 0 ? 0 : count));
	return true;
}

bool CIndexPackageFlow::Truncate1(int count)
{
	// A negative count becomes 0.
	m_ids.resize(static_cast<size_t>(count < 0 ? 0 : count), 0);
	return true;
}

int CIndexPackageFlow::Append(int messageNo)
{
	m_ids.push_back(static_cast<uint32_t>(messageNo));
	return GetCount() - 1;
}

void CIndexPackageFlow::SetCommPhaseNo(uint16_t phase)
{
	if (phase == m_phase)
		return;
	m_phase = phase;
	m_ids.clear();
}

int CIndexPackageFlow::GetPackageIndex(int id)
{
	if (id < 0 || id >= GetCount())
		return -1;
	return static_cast<int>(m_ids[static_cast<size_t>(id)]);
}
