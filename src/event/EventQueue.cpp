/*
 * Holds a dispatcher's pending events under one spin lock, in two places. Posted events are copied
 * into a fixed ring; sent events are linked as a list of the senders' own records. PeekEvent
 * drains the list before the ring, and ClearEvent redirects entries to the dispatcher without
 * removing them.
 */
#include "event/EventQueue.h"

#include <string.h>

CEventQueue::CEventQueue(int size)
	: m_pEvents(new CEvent[size]), m_nSize(size), m_nReadPos(0), m_nWritePos(0),
	  m_pSyncHead(nullptr), m_pSyncTail(nullptr)
{
	// Zeroing leaves every unused slot with a null handler and a null sync.
	memset(static_cast<void *>(m_pEvents.get()), 0, sizeof(CEvent) * static_cast<size_t>(size));
}

CEventQueue::~CEventQueue() = default;

bool CEventQueue::AddPostEvent(CEventHandler *handler, int id, unsigned int param, void *data)
{
	CLockGuard guard(m_lock);
	// One slot always stays empty so that equal read and write positions mean an empty ring. With
	// size 4, read 0 and write 3, next wraps to 0, equals read, and the post fails with 3 events
	// held.
	int next = m_nWritePos + 1;
	if (next >= m_nSize)
		next = 0;
	if (next == m_nReadPos)
		return false;
	CEvent &slot = m_pEvents[m_nWritePos];
	slot.handler = handler;
	slot.id = id;
	slot.param = param;
	slot.data = data;
	slot.sync = nullptr;
	m_nWritePos = next;
	return true;
}

bool CEventQueue::AddSyncEvent(CSyncEvent *event)
{
	CLockGuard guard(m_lock);
	event->next = nullptr;
	if (m_pSyncHead == nullptr)
		m_pSyncHead = event;
	else
		m_pSyncTail->next = event;
	m_pSyncTail = event;
	return true;
}

bool CEventQueue::TakeSyncHead(CEvent &out)
{
	if (m_pSyncHead == nullptr)
		return false;
	CSyncEvent *head = m_pSyncHead;
	out.handler = head->event.handler;
	out.id = head->event.id;
	out.param = head->event.param;
	out.data = head->event.data;
	out.sync = head;
	// Only the head moves; the tail still points at the taken record, and AddSyncEvent ignores it
	// once the head is null.
	m_pSyncHead = head->next;
	return true;
}

bool CEventQueue::PeekSyncEvent(CEvent &out)
{
	CLockGuard guard(m_lock);
	return TakeSyncHead(out);
}

bool CEventQueue::PeekEvent(CEvent &out)
{
	CLockGuard guard(m_lock);
	if (TakeSyncHead(out))
		return true;
	if (m_nReadPos != m_nWritePos) {
		const CEvent &slot = m_pEvents[m_nReadPos];
		out.handler = slot.handler;
		out.id = slot.id;
		out.param = slot.param;
		out.data = slot.data;
		out.sync = nullptr;
		if (++m_nReadPos >= m_nSize)
			m_nReadPos = 0;
		return true;
	}
	return false;
}

void CEventQueue::ClearEvent(CEventHandler *handler)
{
	CLockGuard guard(m_lock);
	for (CSyncEvent *sync = m_pSyncHead; sync != nullptr; sync = sync->next) {
		if (sync->event.handler == handler)
			sync->event.handler = nullptr;
	}
	// Walks only the live part of the ring, from read to write, wrapping at the end.
	for (int pos = m_nReadPos; pos != m_nWritePos;) {
		if (m_pEvents[pos].handler == handler)
			m_pEvents[pos].handler = nullptr;
		if (++pos >= m_nSize)
			pos = 0;
	}
}

// Taken under the lock although only a hint: the loop asks it from its own thread while
// other threads post, and an unlocked read would be a data race.
bool CEventQueue::Empty()
{
	CLockGuard guard(m_lock);
	return m_pSyncHead == nullptr && m_nReadPos == m_nWritePos;
}

bool CEventQueue::HasSentEvent()
{
	CLockGuard guard(m_lock);
	return m_pSyncHead != nullptr;
}

void CEventQueue::RemoveAll()
{
	CLockGuard guard(m_lock);
	m_pSyncHead = nullptr;
	m_nReadPos = 0;
	m_nWritePos = 0;
}
