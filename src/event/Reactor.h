// A dispatcher that also serves descriptors: handlers register, and each pass the reactor
// asks them what to watch and calls those that became ready. The handler list is touched
// only on the reactor's thread or before it starts; the reactor owns the list entries,
// never the handlers.
#ifndef ORVEX_EVENT_REACTOR_H
#define ORVEX_EVENT_REACTOR_H

#include <list>

#include "event/EventDispatcher.h"

class CReactor : public CEventDispatcher
{
public:
	CReactor();
	~CReactor() override;

	// Appends the handler to the list; a handler registered twice is served twice.
	virtual void RegisterIO(CEventHandler *handler);
	// Nulls every entry of the handler; safe while the list is being walked.
	virtual void RemoveIO(CEventHandler *handler);
	virtual void SetSpeciaFlag(bool flag);
	virtual bool GetSpeciaFlag();
	// True when events are queued or the earliest timer is due.
	virtual bool HandleOtherTask();

protected:
	// Unlinks the entries nulled since the last purge (start of a wait only).
	void PurgeHandlers();

	std::list<CEventHandler *> m_handlers;
	bool m_bPurgePending;
	bool m_bSpecialFlag;
};

#endif
