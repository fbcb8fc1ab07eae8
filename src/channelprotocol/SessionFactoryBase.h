// What the generic and the API session factory share: the connecter reactor on which their
// connect attempts run, the map of kept sessions up to a maximum, the switch and the stop
// flag of the connect steps, and the taking up or dropping of a new channel's session.
// Everything but StopConnecterThread runs on the main reactor's thread. Owns the connecter
// reactor, not the sessions (they delete themselves).
#ifndef ORVEX_CHANNELPROTOCOL_SESSIONFACTORYBASE_H
#define ORVEX_CHANNELPROTOCOL_SESSIONFACTORYBASE_H

#include "channelprotocol/SessionCallback.h"
#include "datastruct/HashMap.h"
#include "event/EventHandler.h"
#include "event/SelectReactor.h"

class CChannel;
class CSession;

class CSessionFactoryBase : public CEventHandler, public CSessionCallback
{
public:
	CSessionFactoryBase(CReactor *reactor, int maxSession);

	void OnSessionWarning(CSession *session, int event, int param) override;

	// Disconnects every session with the reason; each tells its end as it goes.
	void DisconnectAll(int reason);
	CSession *GetSession(unsigned int sessionId);
	int GetSessionCount() const { return m_sessions.GetCount(); }

protected:
	// A program thread, after the connecter managers were interrupted: ends the connecter
	// thread. The main loop must still run, since that thread may wait for it in a
	// hand-over.
	void StopConnecterThread();
	// Registers a session just built on the main reactor and tells OnSessionConnected.
	void AdoptSession(CSession *session);
	// A channel nobody takes is closed and freed, not left open.
	static void DropChannel(CChannel *channel);

	CSelectReactor m_connecterReactor;
	int m_nMaxSession;
	bool m_bConnectEnabled;
	bool m_bStopped;
	CHashMap<unsigned int, CSession *, HashInt> m_sessions;
};

#endif
