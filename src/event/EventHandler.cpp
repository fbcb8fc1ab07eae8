/*
 * Forwards a handler's events and timers to its reactor, which does the queueing and timing; the
 * handler only names itself as the addressee.
 */
#include "event/EventHandler.h"

#include "event/Reactor.h"

CEventHandler::CEventHandler(CReactor *reactor) : m_pReactor(reactor) {}

CEventHandler::~CEventHandler()
{
	// A handler made with a null reactor registered nothing, so there is nothing to undo.
	if (m_pReactor == nullptr)
		return;
	KillTimer(0);
	m_pReactor->RemoveIO(this);
	// Pending events stay queued with a null handler and reach the dispatcher's HandleEvent, which
	// ignores every id but 1.
	m_pReactor->GetEventQueue()->ClearEvent(this);
}

int CEventHandler::HandleInput() { return 0; }

int CEventHandler::HandleOutput() { return 0; }

void CEventHandler::OnTimer(int) {}

int CEventHandler::HandleEvent(int, unsigned int, void *) { return 0; }

void CEventHandler::GetIds(int *, int *) {}

int CEventHandler::SendEvent(int eventId, unsigned int param, void *data)
{
	return m_pReactor->SendEvent(this, eventId, param, data);
}

bool CEventHandler::PostEvent(int eventId, unsigned int param, void *data)
{
	return m_pReactor->PostEvent(this, eventId, param, data);
}

void CEventHandler::SetTimer(int timerId, int intervalMs)
{
	m_pReactor->RegisterTimer(this, timerId, intervalMs);
}

void CEventHandler::KillTimer(int timerId) { m_pReactor->RemoveTimer(this, timerId); }
