// One event loop on its own thread: each pass waits for descriptors (DispatchIOs, supplied
// by the reactor), refreshes the clock, fires due timers and delivers queued events. Other
// threads reach the loop only through SendEvent, PostEvent, WakeUp and Stop. The dispatcher
// owns its queue and timer heap, never the handlers, and shares its wake-up with the flows
// its sessions publish; it is stopped and joined before it is deleted.
#ifndef ORVEX_EVENT_EVENTDISPATCHER_H
#define ORVEX_EVENT_EVENTDISPATCHER_H

#include <atomic>
#include <memory>

#include "event/EventQueue.h"
#include "event/Mutex.h"
#include "event/Thread.h"
#include "event/WakeUp.h"

class CClock;
class CEventHandler;
class CTimerHeap;

// The dispatcher's own event, addressed with a null handler. No handler may use this id:
// an event left for a deleted handler is delivered to the dispatcher.
const int EVENT_DISPATCHER_STOP = 1;

class CEventDispatcher : public CThread
{
public:
	CEventDispatcher();
	~CEventDispatcher() override;

	// Marks the loop as running before the thread exists, so that a Stop or SendEvent
	// right after Create is queued for the loop instead of racing its start.
	bool Create() override;
	void Run() override;
	// Id 1 (on the loop's thread): ends the loop after the current pass. Others: nothing.
	virtual int HandleEvent(int eventId, unsigned int param, void *data);
	// One wait for descriptors and the calls to the ready handlers.
	virtual void DispatchIOs() = 0;

	// Any thread. Runs the addressee's HandleEvent (the dispatcher's own for a null
	// handler) on the loop's thread and returns its result; inline on the loop's thread or
	// while the loop is not running. Id 1 with a handler is a fatal design error.
	int SendEvent(CEventHandler *handler, int eventId, unsigned int param, void *data);
	// Any thread. False when the queue is full (the event is lost).
	bool PostEvent(CEventHandler *handler, int eventId, unsigned int param, void *data);
	// Any thread. Ends the loop; from another thread returns once the loop has taken the
	// stop. A stop before the loop starts is remembered: the loop then ends after one pass.
	int Stop(unsigned int code);

	// Any thread. The next pass runs at once: for work the loop finds only by looking (a
	// flow it publishes, bytes left for it to write), not through an event.
	void WakeUp() { m_pWakeUp->Wake(); }
	// For whoever must be able to wake the loop even after it is gone.
	const std::shared_ptr<CWakeUp> &GetWakeUp() const { return m_pWakeUp; }

	// Loop thread, or before the loop starts.
	void RegisterTimer(CEventHandler *handler, int timerId, int intervalMs);
	void RemoveTimer(CEventHandler *handler, int timerId);
	void CheckTimer();
	void DispatchEvents();

	// The clock as of the last refresh (once per pass): monotonic seconds, the millisecond
	// part, and the millisecond timestamp that wraps modulo 2^32. Only differences mean
	// anything. Any thread.
	int GetClockSeconds() const { return m_nClockSeconds.load(std::memory_order_relaxed); }
	int GetClockMilliSeconds() const { return m_nClockMilliSeconds.load(std::memory_order_relaxed); }
	unsigned int GetClockTimestamp() const { return m_nClockTimestamp.load(std::memory_order_relaxed); }

	CEventQueue *GetEventQueue() { return &m_queue; }
	CTimerHeap *GetTimerHeap() { return m_pTimers.get(); }
	bool IsRunning() const { return m_bRunning.load(std::memory_order_acquire); }

protected:
	void RefreshClock();
	// How long the reactor's next wait may last, in ms: until the earliest timer is due (at
	// least 1 ms), bounded by maxMs; without a timer WAIT_UNTIL_WOKEN. On a clock that a test
	// moves, timers fall due without real time passing, and a pass run off the loop's thread
	// has a caller waiting for it: the wait is then never longer than 1 ms.
	int GetWaitMs(int maxMs);
	// GetWaitMs's answer when only a descriptor can end the wait (poll's "no time-out").
	static constexpr int WAIT_UNTIL_WOKEN = -1;

	// Wake-up of a loop blocked in its descriptor wait: the reactor watches this descriptor
	// (-1 when none could be made) and brackets its wait with BeginWait/EndWait (true: a
	// pass was asked for, do not sleep); posting, sending and WakeUp write to it instead of
	// leaving the work for the end of the wait.
	int GetWakeUpFd() const { return m_pWakeUp->GetFd(); }
	bool BeginWait() { return m_pWakeUp->BeginWait(); }
	void EndWait() { m_pWakeUp->EndWait(); }
	void DrainWakeUp() { m_pWakeUp->Drain(); }

private:

	std::atomic<bool> m_bRunning; // written under m_mutex, read by the loop without it
	bool m_bStopRequested;        // under m_mutex: a stop arrived, also before the loop started
	CClock *m_pClock;
	std::atomic<int> m_nClockSeconds;
	std::atomic<int> m_nClockMilliSeconds;
	std::atomic<unsigned int> m_nClockTimestamp;
	CEventQueue m_queue;
	std::unique_ptr<CTimerHeap> m_pTimers;
	unsigned int m_nStopCode;
	CMutex m_mutex; // orders the running test in SendEvent against the stop; comes first in every lock order
	std::shared_ptr<CWakeUp> m_pWakeUp;
};

#endif
