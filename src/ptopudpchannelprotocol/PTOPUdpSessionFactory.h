// Keeps datagram sessions alive for a list of "udpp" locations. A connecter manager on a
// thread of its own opens channels (host lookups included) while the factory has room and
// hands each one over synchronously; the factory, on its own reactor thread, lets the
// derived class build the session, registers it and keeps it by id. A lost session is
// dropped and its connecter reconnects: at once when the session lived a second, else one
// second later.
// Thread rules: HandleEvent, the sessions and the two session notices run on the factory's
// reactor thread; Register*, Enable* and GetSession on any thread; Start and Stop on a
// program thread, never on the factory's reactor thread while it runs (Stop joins the
// manager, which may be waiting for that reactor). Stop the factory's reactor before
// destroying the factory: DisconnectAll runs on the calling thread. A derived class that
// overrides the session notices calls Stop in its own destructor, so that they still reach
// it for the sessions ended there.
// Owns the manager (which owns connecters and listeners) and the sessions in its map.
#ifndef ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONFACTORY_H
#define ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONFACTORY_H

#include <atomic>

#include "datastruct/HashMap.h"
#include "event/EventHandler.h"
#include "event/Mutex.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionCallback.h"

class CChannel;
class CPTOPUdpConnecterManager;
class CPTOPUdpSession;

// Hands a new channel to the factory (sent synchronously): parameter 0 from a connecter,
// 1 from a listener; the result is negative when no session was made (the channel is
// then gone).
const int EVENT_PTOPUDP_NEW_CHANNEL = 0x41906;
// To the manager: look at the connecters again (data: the lost channel, or null).
const int EVENT_PTOPUDP_CHECK_CONNECTERS = 0x41907;
const int EVENT_PTOPUDP_ADD_CONNECTER = 0x41908;
const int EVENT_PTOPUDP_ADD_LISTENER = 0x41909;
const int EVENT_PTOPUDP_REPLACE_CONNECTERS = 0x4190A;

class CPTOPUdpSessionFactory : public CEventHandler, public CPTOPUdpSessionCallback
{
public:
	CPTOPUdpSessionFactory(CReactor *reactor, int maxSessions);
	~CPTOPUdpSessionFactory() override;

	int HandleEvent(int eventId, unsigned int param, void *data) override;

	// The new session on this factory's reactor, not yet registered; null when none.
	virtual CPTOPUdpSession *CreateSession(CChannel *channel, bool fromListener) = 0;
	// Derived classes that override these call the factory's own.
	void OnSessionConnected(CPTOPUdpSession *session) override;
	void OnSessionDisconnected(CPTOPUdpSession *session, int reason) override;
	void OnSessionWarning(CPTOPUdpSession *session, int event, int param) override;

	// Starts the manager's thread; false when it could not be started.
	bool Start();
	// Stops and deletes the manager, then disconnects every session with reason 0.
	void Stop();
	// False when the location could not be queued for the manager.
	bool RegisterConnecter(const char *location);
	bool RegisterListener(const char *location);
	// Every connecter gives way to one for the location. Until the manager has made the
	// change, a channel that an old connecter hands over is refused, so that no session
	// opens towards a location given up. False when the change could not be queued.
	bool ReplaceConnecters(const char *location);
	// The manager, once the old connecters are gone.
	void OnConnectersReplaced() { m_nReplacing--; }
	void EnableConnecter(bool enable);
	void EnableListener(bool enable);
	// The session with that id, or null. Any thread; the session itself is only safe to
	// use on the factory's reactor thread.
	CPTOPUdpSession *GetSession(unsigned int sessionId);
	void DisconnectAll(int reason);

	// Read by the manager thread before each attempt.
	int GetSessionCount() const { return m_nSessionCount.load(); }
	int GetMaxSessions() const { return m_nMaxSessions; }
	bool IsConnecting() const { return m_bConnecting.load(); }
	bool IsListening() const { return m_bListening.load(); }
	// Null after Stop. For waiting on the manager's queue (tests).
	CPTOPUdpConnecterManager *GetManager() const { return m_pManager; }

private:
	CPTOPUdpConnecterManager *m_pManager;
	int m_nMaxSessions;
	std::atomic<bool> m_bConnecting;
	std::atomic<bool> m_bListening;
	// The map is written on the reactor thread only; the lock lets GetSession read it from
	// other threads, and the count is what the manager thread checks. A mutex: an insert
	// allocates.
	CSpinMutex m_mapLock;
	CHashMap<unsigned int, CPTOPUdpSession *, HashInt> m_sessions;
	std::atomic<int> m_nSessionCount;
	// Replacements queued for the manager and not yet made.
	std::atomic<int> m_nReplacing;
};

#endif
