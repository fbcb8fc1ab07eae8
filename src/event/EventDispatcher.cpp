#include "event/EventDispatcher.h"

#include "event/Clock.h"
#include "event/EventHandler.h"
#include "event/TimerHeap.h"
#include "utility/Errors.h"

static const int EVENT_QUEUE_SIZE = 2048;
// The wait of a pass that cannot sleep until its next timer, and the least wait for a timer.
static const int SHORT_WAIT_MS = 1;

CEventDispatcher::CEventDispatcher()
	: m_bRunning(false), m_bStopRequested(false), m_pClock(CClock::GetDefault()),
	  m_nClockSeconds(0), m_nClockMilliSeconds(0), m_nClockTimestamp(0),
	  m_queue(EVENT_QUEUE_SIZE), m_nStopCode(0), m_pWakeUp(std::make_shared<CWakeUp>())
{
	RefreshClock();
	m_pTimers.reset(new CTimerHeap(GetClockTimestamp()));
}

CEventDispatcher::~CEventDispatcher() {}

bool CEventDispatcher::Create()
{
	// The thread starts with the mutex free: its Run takes it first thing.
	{
		CLockGuard guard(m_mutex);
		if (!m_bStopRequested)
			m_bRunning.store(true, std::memory_order_release);
	}
	if (CThread::Create())
		return true;
	// Senders that queued while the loop looked started must not wait for ever: answer
	// them here, as a send to a loop that is not running is answered. Posted events stay.
	CLockGuard guard(m_mutex);
	m_bRunning.store(false, std::memory_order_release);
	CEvent event;
	while (m_queue.PeekSyncEvent(event)) {
		int result = event.handler != nullptr
			? event.handler->HandleEvent(event.id, event.param, event.data)
			: HandleEvent(event.id, event.param, event.data);
		event.sync->result = result;
		event.sync->semaphore.UnLock(nullptr);
	}
	return false;
}

void CEventDispatcher::Run()
{
	{
		CLockGuard guard(m_mutex);
		if (m_bStopRequested) {
			m_bRunning.store(false, std::memory_order_release);
			return;
		}
		m_bRunning.store(true, std::memory_order_release);
	}
	do {
		DispatchIOs();
		RefreshClock();
		CheckTimer();
		DispatchEvents();
	} while (m_bRunning.load(std::memory_order_acquire));
}

int CEventDispatcher::HandleEvent(int eventId, unsigned int, void *)
{
	if (eventId == EVENT_DISPATCHER_STOP) {
		CLockGuard guard(m_mutex);
		m_bStopRequested = true;
		m_bRunning.store(false, std::memory_order_release);
	}
	return 0;
}

int CEventDispatcher::SendEvent(CEventHandler *handler, int eventId, unsigned int param, void *data)
{
	if (handler != nullptr && eventId == EVENT_DISPATCHER_STOP)
		REPORT_DESIGN_ERROR("event id 1 is reserved for the dispatcher", __LINE__);
	CSyncEvent sync;
	{
		CLockGuard guard(m_mutex);
		if (IsCurrentThread() || !m_bRunning.load(std::memory_order_acquire))
			return handler != nullptr ? handler->HandleEvent(eventId, param, data)
						  : HandleEvent(eventId, param, data);
		// Queued under the mutex: a stop cannot slip in between the running test and the
		// queueing, and the pass that takes the stop empties the queue, so no sender is
		// left. The wait for the answer is outside: the loop takes the mutex to stop.
		sync.event.handler = handler;
		sync.event.id = eventId;
		sync.event.param = param;
		sync.event.data = data;
		m_queue.AddSyncEvent(&sync);
	}
	WakeUp();
	sync.semaphore.Lock();
	return sync.result;
}

bool CEventDispatcher::PostEvent(CEventHandler *handler, int eventId, unsigned int param, void *data)
{
	if (handler != nullptr && eventId == EVENT_DISPATCHER_STOP)
		REPORT_DESIGN_ERROR("event id 1 is reserved for the dispatcher", __LINE__);
	if (!m_queue.AddPostEvent(handler, eventId, param, data))
		return false;
	WakeUp();
	return true;
}

int CEventDispatcher::Stop(unsigned int code)
{
	{
		CLockGuard guard(m_mutex);
		m_nStopCode = code;
	}
	return SendEvent(nullptr, EVENT_DISPATCHER_STOP, 0, nullptr);
}

void CEventDispatcher::RegisterTimer(CEventHandler *handler, int timerId, int intervalMs)
{
	m_pTimers->RemoveTimer(handler, timerId);
	m_pTimers->RegisterTimer(handler, timerId, intervalMs);
	// A wait begun before this timer existed may last past its expiry.
	if (!IsCurrentThread())
		WakeUp();
}

void CEventDispatcher::RemoveTimer(CEventHandler *handler, int timerId)
{
	m_pTimers->RemoveTimer(handler, timerId);
}

void CEventDispatcher::CheckTimer() { m_pTimers->Expire(GetClockTimestamp()); }

void CEventDispatcher::DispatchEvents()
{
	CEvent event;
	while (m_queue.PeekEvent(event)) {
		int result = event.handler != nullptr
			? event.handler->HandleEvent(event.id, event.param, event.data)
			: HandleEvent(event.id, event.param, event.data);
		if (event.sync != nullptr) {
			// The record lives on the sender's stack: after the release it may be gone.
			event.sync->result = result;
			event.sync->semaphore.UnLock(nullptr);
		}
	}
}

void CEventDispatcher::RefreshClock()
{
	unsigned long long ms = m_pClock->GetMonotonicMs();
	m_nClockSeconds.store(static_cast<int>(ms / 1000), std::memory_order_relaxed);
	m_nClockMilliSeconds.store(static_cast<int>(ms % 1000), std::memory_order_relaxed);
	m_nClockTimestamp.store(static_cast<unsigned int>(ms), std::memory_order_relaxed);
}

int CEventDispatcher::GetWaitMs(int maxMs)
{
	int shortWait = maxMs < SHORT_WAIT_MS ? maxMs : SHORT_WAIT_MS;
	// A pass run by hand, off the loop's thread, has a caller waiting for it to return.
	if (!IsCurrentThread() || !m_pClock->IsRealTime() || GetWakeUpFd() < 0)
		return shortWait;
	// Read afresh: the handlers of this pass took time since the last refresh.
	int due = m_pTimers->GetWaitMs(static_cast<unsigned int>(m_pClock->GetMonotonicMs()));
	// Nothing will fall due: only the wake-up descriptor or a handler's can bring work.
	if (due < 0)
		return WAIT_UNTIL_WOKEN;
	if (due > maxMs)
		return maxMs;
	// A timer due already (one of interval 0 is due in every pass) waits the short bound,
	// as it always has, rather than turning the loop into a spin.
	return due > shortWait ? due : shortWait;
}
