#include "event/TimerHeap.h"

#include <limits.h>

#include <algorithm>

#include "event/EventHandler.h"

static const unsigned int ONE_DAY_MS = 86400000U;

CTimerHeap::CTimerHeap(unsigned int now) : m_nElapsed(0), m_nBase(now) {}

CTimerHeap::~CTimerHeap() {}

void CTimerHeap::Push(const CTimerHeapNode &node)
{
	m_nodes.push_back(node);
	std::push_heap(m_nodes.begin(), m_nodes.end(), CCompareTimerHeapNode());
}

CTimerHeapNode CTimerHeap::Pop()
{
	std::pop_heap(m_nodes.begin(), m_nodes.end(), CCompareTimerHeapNode());
	CTimerHeapNode node = m_nodes.back();
	m_nodes.pop_back();
	return node;
}

void CTimerHeap::RegisterTimer(CEventHandler *handler, int timerId, int intervalMs)
{
	CTimerHeapNode node;
	node.handler = handler;
	node.timerId = timerId;
	node.interval = intervalMs;
	node.expire = m_nElapsed + static_cast<unsigned int>(intervalMs);
	Push(node);
}

void CTimerHeap::RemoveTimer(CEventHandler *handler, int timerId)
{
	for (CTimerHeapNode &node : m_nodes) {
		if (node.handler == handler && (timerId == 0 || node.timerId == timerId))
			node.handler = nullptr;
	}
}

void CTimerHeap::SyncTime(unsigned int now)
{
	// Unsigned arithmetic keeps the difference right across the 2^32 wrap of the timestamp.
	m_nElapsed = now - m_nBase;
	if (m_nElapsed <= ONE_DAY_MS)
		return;
	m_rebase.clear();
	while (!m_nodes.empty())
		m_rebase.push_back(Pop());
	for (CTimerHeapNode &node : m_rebase) {
		node.expire = node.expire > m_nElapsed ? node.expire - m_nElapsed : 0;
		Push(node);
	}
	m_rebase.clear();
	m_nBase += m_nElapsed;
	m_nElapsed = 0;
}

void CTimerHeap::Expire(unsigned int now)
{
	SyncTime(now);
	// Bounded by the nodes present at the start, so an interval of 0 cannot spin for ever.
	size_t count = m_nodes.size();
	for (size_t i = 0; i < count && !m_nodes.empty(); i++) {
		if (m_nodes.front().expire > m_nElapsed)
			break;
		CTimerHeapNode node = Pop();
		if (node.handler == nullptr)
			continue;
		// Re-armed before the call, so OnTimer may kill or reset this timer, or delete
		// its handler, and the removal marks the node already back in the heap.
		node.expire = m_nElapsed + static_cast<unsigned int>(node.interval);
		Push(node);
		node.handler->OnTimer(node.timerId);
	}
}

int CTimerHeap::GetWaitMs(unsigned int now) const
{
	if (m_nodes.empty())
		return -1;
	unsigned int elapsed = now - m_nBase;
	unsigned int expire = m_nodes.front().expire;
	if (expire <= elapsed)
		return 0;
	unsigned int wait = expire - elapsed;
	return wait > static_cast<unsigned int>(INT_MAX) ? INT_MAX : static_cast<int>(wait);
}

bool CTimerHeap::CheckExpire(unsigned int)
{
	return !m_nodes.empty() && m_nodes.front().expire <= m_nElapsed;
}
