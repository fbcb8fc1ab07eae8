// The event queue of one dispatcher: a fixed ring of posted events and a FIFO list of sent
// events whose records live on the senders' stacks. Sent events come out first. Every
// operation may be called from any thread; the spin lock is a leaf lock. The queue never
// owns an event's data.
#ifndef ORVEX_EVENT_EVENTQUEUE_H
#define ORVEX_EVENT_EVENTQUEUE_H

#include <memory>

#include "event/Mutex.h"
#include "event/Semaphore.h"

class CEventHandler;
struct CSyncEvent;

// One queued event. A null handler addresses the dispatcher itself.
struct CEvent
{
	CEventHandler *handler;
	int id;
	unsigned int param;
	void *data;
	CSyncEvent *sync; // the waiting sender of a sent event; null for a posted one
};

// One sent event, on the sender's stack for the length of the call.
struct CSyncEvent
{
	CSyncEvent() : event(), semaphore(0), result(0), next(nullptr) {}

	CEvent event;
	CSemaphore semaphore;
	int result;
	CSyncEvent *next;
};

class CEventQueue
{
public:
	explicit CEventQueue(int size);
	virtual ~CEventQueue();
	CEventQueue(const CEventQueue &) = delete;
	CEventQueue &operator=(const CEventQueue &) = delete;

	// False when the ring is full (it holds size - 1 events); nothing changes then.
	bool AddPostEvent(CEventHandler *handler, int id, unsigned int param, void *data);
	bool AddSyncEvent(CSyncEvent *event);
	// Takes the next event, sent events before posted ones; false when there is none.
	bool PeekEvent(CEvent &out);
	// Takes the next sent event only, leaving posted ones queued; false when there is none.
	bool PeekSyncEvent(CEvent &out);
	// Nulls the handler of every pending event addressed to handler; removes nothing.
	void ClearEvent(CEventHandler *handler);
	// A hint for the loop's own thread.
	bool Empty();
	// Whether a sent event waits to be taken (any thread; tests use it to know that a sender
	// has queued and is blocked).
	bool HasSentEvent();
	void RemoveAll();

private:
	bool TakeSyncHead(CEvent &out); // with the lock held

	std::unique_ptr<CEvent[]> m_pEvents;
	int m_nSize;
	int m_nReadPos;
	int m_nWritePos;
	CSyncEvent *m_pSyncHead;
	CSyncEvent *m_pSyncTail; // stale while the list is empty
	CSpinLock m_lock;        // guards all of the above
};

#endif
