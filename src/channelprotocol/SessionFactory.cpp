/*
 * Runs a session factory on the main reactor's thread. Program-thread calls become events that
 * HandleEvent serves. The connect cycle goes like this: ConnectStep starts an attempt when there
 * is room, the manager reports the end as EVENT_SESSION_CONNECT_ENDED, and OnConnectEnded adopts
 * or drops the channel. It then moves to the next candidate or cancels, and
 * EVENT_SESSION_RECONNECT arms the reconnect timer. Accepted channels pass the same room and stop
 * checks. Sync connects block on the calling thread, then hand the channel over through a struct
 * on its stack.
 */
#include "channelprotocol/SessionFactory.h"

#include <stdlib.h>
#include <sys/time.h>

#include "channelprotocol/Session.h"
#include "channelprotocol/SessionConnecter.h"
#include "channelprotocol/SessionListener.h"
#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "utility/EventMonitor.h"

namespace {

// A channel connected on a program thread, on its way to the main reactor's thread.
struct SyncHandOver
{
	CChannel *channel;
	CSession *session;
};

} // namespace

CSessionFactory::CSessionFactory(CReactor *reactor, int maxSession)
	: CSessionFactoryBase(reactor, maxSession), m_pConnecterManager(nullptr), m_bConnectMode(true),
	  m_bListenEnabled(true)
{
	struct timeval now;
	gettimeofday(&now, nullptr);
	// Seeds the C library's random generator with the current time in milliseconds.
	srand(static_cast<unsigned int>(now.tv_sec * 1000 + now.tv_usec / 1000));
	m_pConnecterManager = new CConnecterManager(&m_connecterReactor, this);
}

CSessionFactory::~CSessionFactory()
{
	Stop();
	for (CSessionListener *listener : m_listeners)
		delete listener;
	delete m_pConnecterManager;
}

void CSessionFactory::RegisterConnecter(const char *location, unsigned int group, unsigned int mark)
{
	// The connecter becomes the manager's when the main thread appends it to the group.
	SendEvent(EVENT_FACTORY_ADD_CONNECTER, group, new CSessionConnecter(location, mark));
}

CSession *CSessionFactory::RegisterSyncConnecter(const char *location)
{
	CServiceName name(location);
	// The main thread fills in session. It stays null when no channel could be made, or when no
	// session was built, and then the channel has already been dropped.
	SyncHandOver handOver = {CNetworkFactory::GetInstance()->CreateChannel(&name), nullptr};
	if (handOver.channel != nullptr)
		SendEvent(EVENT_FACTORY_SYNC_CHANNEL, 0, &handOver);
	return handOver.session;
}

CSession *CSessionFactory::RegisterSyncConnecter(const char *location, const char *location2)
{
	CServiceName name(location);
	CServiceName name2(location2);
	SyncHandOver handOver = {CNetworkFactory::GetInstance()->CreateChannel(&name, &name2), nullptr};
	if (handOver.channel != nullptr)
		SendEvent(EVENT_FACTORY_SYNC_CHANNEL, 0, &handOver);
	return handOver.session;
}

void CSessionFactory::RegisterListener(const char *location, unsigned int mark)
{
	// The server reads the location only while it is built.
	CServiceName name(location);
	CServerBase *server = CNetworkFactory::GetInstance()->CreateServer(&name);
	// A location that cannot be served only returns; nothing is reported.
	if (server == nullptr)
		return;
	SendEvent(EVENT_FACTORY_ADD_LISTENER, 0, new CSessionListener(m_pReactor, this, server, mark));
}

void CSessionFactory::Start()
{
	// The connecter thread runs before the first connect step, so an attempt started by that step
	// has a loop to run on.
	m_connecterReactor.Create();
	SendEvent(EVENT_FACTORY_START, 0, nullptr);
}

void CSessionFactory::Stop()
{
	// The connecter thread may wait for the main thread in a hand-over; the main loop still
	// runs here, so it answers and the join completes. Sessions go last, once no connect
	// can add one.
	m_pConnecterManager->Interrupt();
	StopConnecterThread();
	SendEvent(EVENT_FACTORY_STOP, 0, nullptr);
}

void CSessionFactory::EnableConnecter(bool enable)
{
	SendEvent(EVENT_FACTORY_ENABLE, enable ? 1 : 0, nullptr);
}

CSession *CSessionFactory::OnChannelCreated(CChannel *channel, unsigned int mark)
{
	CSession *session = CreateSession(channel, mark);
	if (session != nullptr)
		AdoptSession(session);
	return session;
}

void CSessionFactory::ConnectStep()
{
	// Any pending step timer is cancelled first. An attempt starts only with room, connecting
	// enabled, no stop and no attempt already running.
	KillTimer(TIMER_SESSION_CONNECT);
	if (!IsFull() && m_bConnectEnabled && !m_bStopped && !m_pConnecterManager->IsConnecting())
		m_pConnecterManager->Connect(m_bConnectMode.load());
}

void CSessionFactory::OnTimer(int timerId)
{
	if (timerId == TIMER_SESSION_CONNECT)
		ConnectStep();
}

void CSessionFactory::OnConnectEnded(CChannel *channel, unsigned int mark)
{
	if (channel != nullptr) {
		// A stop that came while the attempt ran also closes the channel.
		if (IsFull() || m_bStopped) {
			// A listener filled the sessions while this connect ran.
			DropChannel(channel);
		} else {
			// The manager records the channel before the session exists. If no session is built,
			// CheckChannel forgets it before the channel is freed, so the manager keeps no pointer
			// to it.
			m_pConnecterManager->OnConnected(channel);
			if (OnChannelCreated(channel, mark) == nullptr) {
				m_pConnecterManager->CheckChannel(channel);
				DropChannel(channel);
			}
		}
	}
	// A failed connect moves on to the next candidate at once.
	if (!IsFull() && m_bConnectEnabled && !m_bStopped)
		m_pConnecterManager->ConnectNext();
	else
		m_pConnecterManager->CancelConnect();
}

void CSessionFactory::OnChannelAccepted(CChannel *channel, unsigned int mark)
{
	// The checks short-circuit: a session is built only with room, listening on and no stop. In
	// every other case, including a failed build, the channel is closed and freed.
	if (IsFull() || !m_bListenEnabled.load() || m_bStopped || OnChannelCreated(channel, mark) == nullptr)
		DropChannel(channel);
}

int CSessionFactory::HandleEvent(int eventId, unsigned int param, void *data)
{
	switch (eventId) {
	case EVENT_SESSION_ACCEPTED:
		OnChannelAccepted(static_cast<CChannel *>(data), param);
		return 0;
	case EVENT_SESSION_CONNECT_ENDED:
		OnConnectEnded(static_cast<CChannel *>(data), param);
		return 0;
	case EVENT_SESSION_RECONNECT:
		// After Stop, no reconnect timer is armed.
		if (!m_bStopped)
			SetTimer(TIMER_SESSION_CONNECT, SESSION_RECONNECT_MS);
		return 0;
	case EVENT_FACTORY_START:
		OnTimer(TIMER_SESSION_CONNECT);
		return 0;
	case EVENT_FACTORY_STOP:
		// The stop flag comes first, so connects and accepts that end later drop their channels.
		// Reason 0 lets each session flush its cache before closing.
		m_bStopped = true;
		m_pConnecterManager->CancelConnect();
		DisconnectAll(0);
		KillTimer(TIMER_SESSION_CONNECT);
		return 0;
	case EVENT_FACTORY_ENABLE:
		// EnableConnecter sends 1 or 0. Turning it on runs a connect step at once.
		m_bConnectEnabled = param != 0;
		OnTimer(TIMER_SESSION_CONNECT);
		return 0;
	case EVENT_FACTORY_ADD_CONNECTER:
		m_pConnecterManager->AppendConnecter(static_cast<CSessionConnecter *>(data), param);
		return 0;
	case EVENT_FACTORY_ADD_LISTENER: {
		CSessionListener *listener = static_cast<CSessionListener *>(data);
		m_pReactor->RegisterIO(listener);
		m_listeners.push_back(listener);
		return 0;
	}
	case EVENT_FACTORY_SYNC_CHANNEL: {
		SyncHandOver *handOver = static_cast<SyncHandOver *>(data);
		// Channels from sync connects always get mark 0.
		handOver->session = OnChannelCreated(handOver->channel, 0);
		if (handOver->session == nullptr)
			DropChannel(handOver->channel);
		return 0;
	}
	default:
		return 0;
	}
}

void CSessionFactory::OnSessionConnected(CSession *session)
{
	stdEventMonitor.report(5, "Connect", "Session 0x%08x Connected, IP=%s", session->GetSessionID(),
	                       session->GetChannel()->GetRemoteName());
	// The session now counts toward IsFull and can be found by GetSession.
	m_sessions.Insert(session->GetSessionID(), session);
}

void CSessionFactory::OnSessionDisconnected(CSession *session, int reason)
{
	stdEventMonitor.report(5, "Connect", "Session 0x%08x Disconnected, reason = [0x%08x], IP=%s",
	                       session->GetSessionID(), static_cast<unsigned int>(reason),
	                       session->GetChannel()->GetRemoteName());
	// Erasing the session frees a slot. The manager is then given the lost channel so its
	// connecter can let go of it.
	m_sessions.Erase(session->GetSessionID());
	m_pConnecterManager->OnDiscconnected(session->GetChannel());
}

