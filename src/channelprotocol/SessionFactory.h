// Keeps sessions built by a derived class, up to a maximum: connects registered locations
// group by group on a connecter thread of its own, accepts channels on listening locations,
// reconnects 5 s after an attempt that reached nothing or a lost session, and reports
// connects and sessions to the event monitor. Sessions, the session map, the listeners and
// the connect timer belong to the main reactor's thread; the program's calls reach that
// thread as events.
// Start and Stop on a program thread, never on the main reactor's thread; destroy after
// Stop, on the main reactor's thread or once its loop has ended. Owns the connecter
// reactor, the manager with its connecters and the listeners, not the sessions.
#ifndef ORVEX_CHANNELPROTOCOL_SESSIONFACTORY_H
#define ORVEX_CHANNELPROTOCOL_SESSIONFACTORY_H

#include <atomic>
#include <vector>

#include "channelprotocol/ConnecterManager.h"
#include "channelprotocol/SessionFactoryBase.h"

class CSessionListener;

// The program's calls, carried to the main reactor's thread (inline when its loop is not
// running), so that the timer heap, the handler list and the map are never touched from a
// program thread.
const int EVENT_FACTORY_START = 0x41911;
const int EVENT_FACTORY_STOP = 0x41912;
const int EVENT_FACTORY_ENABLE = 0x41913;
const int EVENT_FACTORY_ADD_CONNECTER = 0x41914;
const int EVENT_FACTORY_ADD_LISTENER = 0x41915;
const int EVENT_FACTORY_SYNC_CHANNEL = 0x41916;

class CSessionFactory : public CSessionFactoryBase
{
public:
	CSessionFactory(CReactor *reactor, int maxSession);
	~CSessionFactory() override;

	void OnTimer(int timerId) override;
	int HandleEvent(int eventId, unsigned int param, void *data) override;

	// Starts the connecter thread and runs the first connect step.
	virtual void Start();
	// A new session on the channel and the main reactor, not yet registered; or null.
	virtual CSession *CreateSession(CChannel *channel, unsigned int mark) = 0;
	// Overrides call these.
	void OnSessionConnected(CSession *session) override;
	void OnSessionDisconnected(CSession *session, int reason) override;

	// Any thread, any time.
	void RegisterConnecter(const char *location, unsigned int group, unsigned int mark);
	// Connects on the calling thread (a program thread); the registered session, or null.
	CSession *RegisterSyncConnecter(const char *location);
	CSession *RegisterSyncConnecter(const char *location, const char *location2);
	// Any thread; a location that cannot be served gets no listener.
	void RegisterListener(const char *location, unsigned int mark);
	// Ends the connecter thread (a running connect is cut short) and disconnects every
	// session with reason 0; channels accepted afterwards are closed. Once, after Start.
	void Stop();
	void EnableConnecter(bool enable);
	void EnableListener(bool enable) { m_bListenEnabled.store(enable); }
	// True: every attempt first rotates each group by a random amount.
	void SetConnectMode(bool random) { m_bConnectMode.store(random); }

	// Main reactor thread.
	// Builds and registers a session on the channel; null when none was built (the
	// channel is then still the caller's).
	CSession *OnChannelCreated(CChannel *channel, unsigned int mark);

protected:
	// The connect step (timer 100).
	void ConnectStep();
	void OnConnectEnded(CChannel *channel, unsigned int mark);
	void OnChannelAccepted(CChannel *channel, unsigned int mark);
	bool IsFull() const { return m_sessions.GetCount() >= m_nMaxSession; }

	CConnecterManager *m_pConnecterManager;
	std::atomic<bool> m_bConnectMode;
	std::atomic<bool> m_bListenEnabled;
	std::vector<CSessionListener *> m_listeners;
};

#endif
