// Base of everything a reactor drives: descriptor readiness, timers and events reach a
// handler only on its reactor's thread, one callback at a time. The handler does not own
// its reactor. PostEvent and SendEvent may be called from any thread; SetTimer, KillTimer
// and the destructor only on the reactor's thread or while its loop is not running.
#ifndef ORVEX_EVENT_EVENTHANDLER_H
#define ORVEX_EVENT_EVENTHANDLER_H

class CReactor;

class CEventHandler
{
public:
	explicit CEventHandler(CReactor *reactor);
	// Kills the handler's timers, takes it off the reactor's list and forgets its pending
	// events, so a handler may delete itself inside any of its own callbacks.
	virtual ~CEventHandler();
	CEventHandler(const CEventHandler &) = delete;
	CEventHandler &operator=(const CEventHandler &) = delete;

	// The read descriptor is ready (or the read id is negative and some descriptor was
	// ready in this pass). The result is ignored.
	virtual int HandleInput();
	// The same for the write descriptor.
	virtual int HandleOutput();
	// A timer of this handler expired; it has already been re-armed.
	virtual void OnTimer(int timerId);
	// An event addressed to this handler; the result goes back to a synchronous sender.
	virtual int HandleEvent(int eventId, unsigned int param, void *data);
	// Asked before every wait and again while dispatching: > 0 a descriptor to watch,
	// 0 none, < 0 serve that side in every pass in which some descriptor was ready. Both
	// values are preset to 0 by the reactor.
	virtual void GetIds(int *readId, int *writeId);

	// Runs HandleEvent on the reactor's thread and returns its result; blocks until then.
	// Inline when called on the reactor's thread or while its loop is not running. Any thread.
	int SendEvent(int eventId, unsigned int param, void *data);
	// Queues the event; false when the queue is full (the event is lost). Any thread.
	bool PostEvent(int eventId, unsigned int param, void *data);
	// Starts a periodic timer; an existing timer of this handler with the same id (every
	// timer of the handler for id 0) is removed first.
	void SetTimer(int timerId, int intervalMs);
	// Removes the timer with that id; id 0 removes every timer of the handler.
	void KillTimer(int timerId);

	CReactor *GetReactor() const { return m_pReactor; }

protected:
	CReactor *m_pReactor;
};

#endif
