// A select reactor running on its own thread for the life of the object, with a way to run
// any piece of test code on that thread and wait for it. Everything a reactor serves must
// be touched on its thread; Run is how a test does that. Run from any thread but the
// reactor's own (there it simply calls the function). A clock given to the constructor is
// the one the reactor reads; the caller keeps it alive.
#ifndef ORVEX_TESTS_SUPPORT_REACTORTHREAD_H
#define ORVEX_TESTS_SUPPORT_REACTORTHREAD_H

#include <functional>

#include "event/EventHandler.h"
#include "event/SelectReactor.h"
#include "support/ManualClock.h"

class CReactorThread
{
public:
	explicit CReactorThread(CClock *clock = nullptr);
	// Stops and joins the loop; handlers still registered are the owner's to delete after.
	~CReactorThread();
	CReactorThread(const CReactorThread &) = delete;
	CReactorThread &operator=(const CReactorThread &) = delete;

	void Run(const std::function<void()> &fn);
	// Ends the loop now (idempotent); later Runs execute inline on the caller's thread.
	void Stop();
	CSelectReactor *GetReactor() { return &m_reactor; }

private:
	class CRunner : public CEventHandler
	{
	public:
		explicit CRunner(CReactor *reactor) : CEventHandler(reactor) {}
		int HandleEvent(int eventId, unsigned int param, void *data) override;
	};

	CClockDuringConstruction m_clock; // installed while m_reactor is built
	CSelectReactor m_reactor;
	CRunner m_runner;
	bool m_bStopped;
};

#endif
