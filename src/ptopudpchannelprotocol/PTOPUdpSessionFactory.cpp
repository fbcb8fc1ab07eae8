/*
 * Bridges the connecter manager's thread and the factory's reactor. Connecters and listeners are
 * queued to the manager by Post, and channels come back through HandleEvent. Sessions are kept by
 * id in a locked map, with an atomic count that the manager reads. A session's end arrives through
 * OnSessionDisconnected, which drops the entry and posts the lost channel back so its connecter
 * can open it again.
 */
#include "ptopudpchannelprotocol/PTOPUdpSessionFactory.h"

#include "event/Reactor.h"
#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "ptopudpchannelprotocol/PTOPUdpConnecterManager.h"
#include "ptopudpchannelprotocol/PTOPUdpSession.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionConnecter.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionListener.h"

CPTOPUdpSessionFactory::CPTOPUdpSessionFactory(CReactor *reactor, int maxSessions)
	: CEventHandler(reactor), m_pManager(nullptr), m_nMaxSessions(maxSessions), m_bConnecting(true),
	  m_bListening(true), m_nSessionCount(0), m_nReplacing(0)
{
	m_pManager = new CPTOPUdpConnecterManager(this);
	m_pManager->Post(EVENT_PTOPUDP_CHECK_CONNECTERS, nullptr);
}

CPTOPUdpSessionFactory::~CPTOPUdpSessionFactory()
{
	Stop();
}

bool CPTOPUdpSessionFactory::Start()
{
	return m_pManager != nullptr && m_pManager->Create();
}

void CPTOPUdpSessionFactory::Stop()
{
	CPTOPUdpConnecterManager *manager = m_pManager;
	if (manager != nullptr) {
		manager->Stop(0);
		manager->Join();
		// Nulled before DisconnectAll, so the session notices it triggers post nothing to the
		// manager being torn down.
		m_pManager = nullptr;
	}
	// Sessions go before the manager: a listener's server must outlive the channels that
	// share its socket.
	DisconnectAll(0);
	delete manager;
}

bool CPTOPUdpSessionFactory::RegisterConnecter(const char *location)
{
	if (m_pManager == nullptr)
		return false;
	CPTOPUdpSessionConnecter *connecter = new CPTOPUdpSessionConnecter(m_pManager, this, location);
	// Once posted, the manager holds the connecter; only a refused post leaves it to be deleted
	// here.
	if (m_pManager->Post(EVENT_PTOPUDP_ADD_CONNECTER, connecter))
		return true;
	delete connecter;
	return false;
}

bool CPTOPUdpSessionFactory::ReplaceConnecters(const char *location)
{
	if (m_pManager == nullptr)
		return false;
	CPTOPUdpSessionConnecter *connecter = new CPTOPUdpSessionConnecter(m_pManager, this, location);
	// Counted before the post, so HandleEvent already refuses a channel an old connecter hands
	// over in the meantime; a refused post undoes the count.
	m_nReplacing++;
	if (m_pManager->Post(EVENT_PTOPUDP_REPLACE_CONNECTERS, connecter))
		return true;
	m_nReplacing--;
	delete connecter;
	return false;
}

bool CPTOPUdpSessionFactory::RegisterListener(const char *location)
{
	if (m_pManager == nullptr)
		return false;
	CServiceName name(location);
	// The server is built on the calling thread, so a location that yields no server fails before
	// anything is queued.
	CServerBase *server = CNetworkFactory::GetInstance()->CreateServer(&name);
	if (server == nullptr)
		return false;
	CPTOPUdpSessionListener *listener = new CPTOPUdpSessionListener(m_pManager, this, server);
	if (m_pManager->Post(EVENT_PTOPUDP_ADD_LISTENER, listener))
		return true;
	delete listener;
	return false;
}

void CPTOPUdpSessionFactory::EnableConnecter(bool enable)
{
	m_bConnecting = enable;
	if (m_pManager != nullptr)
		m_pManager->Post(EVENT_PTOPUDP_CHECK_CONNECTERS, nullptr);
}

void CPTOPUdpSessionFactory::EnableListener(bool enable)
{
	// Nothing is posted here: each listener reads the flag for every channel it accepts.
	m_bListening = enable;
}

CPTOPUdpSession *CPTOPUdpSessionFactory::GetSession(unsigned int sessionId)
{
	CLockGuard guard(m_mapLock);
	CPTOPUdpSession **found = m_sessions.Find(sessionId);
	return found != nullptr ? *found : nullptr;
}

void CPTOPUdpSessionFactory::DisconnectAll(int reason)
{
	for (;;) {
		// The session is disconnected with the lock free: its disconnect takes the lock
		// again, in OnSessionDisconnected.
		unsigned int id;
		CPTOPUdpSession *session;
		{
			CLockGuard guard(m_mapLock);
			auto first = m_sessions.Begin();
			if (first.IsEnd())
				break;
			id = first.GetKey();
			session = first.GetValue();
		}
		session->Disconnect(reason);
		// Normally gone already through OnSessionDisconnected; an override that forgot to
		// call the factory's must not make this loop for ever.
		CLockGuard guard(m_mapLock);
		if (m_sessions.Find(id) != nullptr) {
			m_sessions.Erase(id);
			m_nSessionCount--;
		}
	}
}

int CPTOPUdpSessionFactory::HandleEvent(int eventId, unsigned int param, void *data)
{
	if (eventId != EVENT_PTOPUDP_NEW_CHANNEL)
		return 0;
	CChannel *channel = static_cast<CChannel *>(data);
	// Example: after ReplaceConnecters, m_nReplacing is 1, so a channel with parameter 0 is
	// refused and closed, while a listener's channel with parameter 1 still becomes a session.
	bool givenUp = param == 0 && m_nReplacing.load() > 0;
	CPTOPUdpSession *session = givenUp ? nullptr : CreateSession(channel, param != 0);
	if (session == nullptr) {
		// Nobody else holds the channel: close it, and let its connecter (if it stays) try
		// again.
		channel->Disconnect();
		delete channel;
		return -1;
	}
	m_pReactor->RegisterIO(session);
	session->RegisterSessionCallback(this);
	OnSessionConnected(session);
	return 0;
}

void CPTOPUdpSessionFactory::OnSessionConnected(CPTOPUdpSession *session)
{
	CLockGuard guard(m_mapLock);
	m_sessions.Insert(session->GetSessionID(), session);
	m_nSessionCount++;
}

void CPTOPUdpSessionFactory::OnSessionDisconnected(CPTOPUdpSession *session, int)
{
	{
		CLockGuard guard(m_mapLock);
		// A session that is not in the map, such as one already erased, leaves the count
		// unchanged.
		if (m_sessions.Find(session->GetSessionID()) != nullptr) {
			m_sessions.Erase(session->GetSessionID());
			m_nSessionCount--;
		}
	}
	if (m_pManager != nullptr)
		m_pManager->Post(EVENT_PTOPUDP_CHECK_CONNECTERS, session->GetChannel());
}

void CPTOPUdpSessionFactory::OnSessionWarning(CPTOPUdpSession *, int, int)
{
}
