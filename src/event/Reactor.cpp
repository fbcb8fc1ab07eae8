/*
 * Keeps the reactor's handler list. Removal only nulls entries, and PurgeHandlers unlinks them
 * later, so a walk over the list survives handlers removed during it.
 */
#include "event/Reactor.h"

#include "event/TimerHeap.h"

CReactor::CReactor() : m_bPurgePending(false), m_bSpecialFlag(false) {}

CReactor::~CReactor() {}

void CReactor::RegisterIO(CEventHandler *handler) { m_handlers.push_back(handler); }

void CReactor::RemoveIO(CEventHandler *handler)
{
	for (CEventHandler *&entry : m_handlers) {
		if (entry == handler) {
			entry = nullptr;
			m_bPurgePending = true;
		}
	}
}

void CReactor::SetSpeciaFlag(bool flag) { m_bSpecialFlag = flag; }

bool CReactor::GetSpeciaFlag() { return m_bSpecialFlag; }

bool CReactor::HandleOtherTask()
{
	if (!GetEventQueue()->Empty())
		return true;
	return GetTimerHeap()->CheckExpire(GetClockTimestamp());
}

void CReactor::PurgeHandlers()
{
	if (!m_bPurgePending)
		return;
	// Removes every null entry in one sweep; the flag skips the sweep when nothing was removed.
	m_handlers.remove(nullptr);
	m_bPurgePending = false;
}
