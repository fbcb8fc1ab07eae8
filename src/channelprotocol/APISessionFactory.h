// Keeps sessions with fronts chosen among the registered locations, up to a maximum, and
// builds a new one whenever one is missing: at once after a lost session, 5 s after an
// attempt that reached nothing or a session lost before it was ready. Connect attempts and
// handshakes run on a connecter reactor of its own; sessions are built, kept and told about
// on the main reactor's thread. The factory owns its connecter reactor and connecters, not
// the sessions (they delete themselves). RegisterConnecter before Start; Start and Stop on
// a program thread, never on the main reactor's thread; everything else on the main
// reactor's thread.
#ifndef ORVEX_NETWORK_APISESSIONFACTORY_H
#define ORVEX_NETWORK_APISESSIONFACTORY_H

#include "channelprotocol/APIConnecterManager.h"
#include "channelprotocol/SessionFactoryBase.h"

// Events of the factory to itself: the first connect step, the switch and the final
// disconnect run on the main reactor's thread (inline when its loop is not running), so
// that the timer heap and the session map are never touched from a program thread.
const int EVENT_API_START = 0x2011;
const int EVENT_API_DISCONNECT_ALL = 0x2012;
const int EVENT_API_ENABLE = 0x2013;

// The next attempt after one that reached nothing.
const int API_RETRY_MS = 5000;

class CAPISessionFactory : public CSessionFactoryBase
{
public:
	CAPISessionFactory(CReactor *reactor, int maxSession);
	~CAPISessionFactory() override;

	int HandleEvent(int eventId, unsigned int param, void *data) override;
	void OnTimer(int timerId) override;

	// A new session on the channel and the main reactor, not yet registered with the
	// reactor; the second argument is always false.
	virtual CSession *CreateSession(CChannel *channel, bool isListener) = 0;
	// Overrides call these: after their own work on connection, first on loss.
	void OnSessionConnected(CSession *session) override;
	void OnSessionDisconnected(CSession *session, int reason) override;
	// Instead of OnSessionDisconnected, for a session lost before it was ready (in the user
	// API: before its handshake completed). It counts as a failed attempt, so the next one
	// waits as after a refused connect: an address that accepts every connection and drops
	// it at once (a forwarder in front of a stopped front) is not connected again hundreds
	// of times a second.
	void OnSessionFailed(CSession *session);

	void RegisterConnecter(const char *location);
	// Starts the connecter thread and runs the first connect step.
	void Start();
	// Ends the connecter thread (a running wait is cut short) and disconnects every
	// session with reason 0; their ends are told on the main reactor's thread.
	void Stop();
	void EnableConnecter(bool enable);

protected:
	// Ends a running connect wait of every manager; Stop calls it first.
	virtual void InterruptConnecters();
	// The connect step of the fronts (timer 100).
	void ConnectFronts();

	CAPIConnecterManager *m_pFrontManager;
	// Main thread: an attempt is queued or running; another one could only duplicate it.
	bool m_bConnecting;

private:
	// Removes the lost session; next is what its connecter manager asks of the factory.
	void ForgetSession(CSession *session, unsigned int next);
};

#endif
