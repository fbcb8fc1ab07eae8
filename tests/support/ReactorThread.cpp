/*
 * Runs a select reactor on a thread of its own and executes test code there. Run sends the runner
 * handler an event whose data is the address of the caller's function.
 */
#include "support/ReactorThread.h"

static const int EVENT_RUN = 0x7E01;

CReactorThread::CReactorThread(CClock *clock) : m_clock(clock), m_runner(&m_reactor), m_bStopped(false)
{
	// The clock was installed only while the reactor was being built with it.
	m_clock.Restore();
	m_reactor.Create();
}

CReactorThread::~CReactorThread()
{
	Stop();
}

void CReactorThread::Stop()
{
	if (m_bStopped)
		return;
	m_bStopped = true;
	m_reactor.Stop(0);
	m_reactor.Join();
}

int CReactorThread::CRunner::HandleEvent(int eventId, unsigned int, void *data)
{
	if (eventId == EVENT_RUN)
		(*static_cast<const std::function<void()> *>(data))();
	return 0;
}

void CReactorThread::Run(const std::function<void()> &fn)
{
	m_runner.SendEvent(EVENT_RUN, 0, const_cast<std::function<void()> *>(&fn));
}
