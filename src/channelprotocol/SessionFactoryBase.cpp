/*
 * Holds what both session factories share: the session map up to a maximum, ending every session,
 * stopping the connecter thread, and taking up or dropping a new channel.
 */
#include "channelprotocol/SessionFactoryBase.h"

#include "channelprotocol/Session.h"
#include "network/Channel.h"

CSessionFactoryBase::CSessionFactoryBase(CReactor *reactor, int maxSession)
	: CEventHandler(reactor), m_nMaxSession(maxSession), m_bConnectEnabled(true), m_bStopped(false)
{
}

void CSessionFactoryBase::OnSessionWarning(CSession *, int, int)
{
}

void CSessionFactoryBase::DisconnectAll(int reason)
{
	// The map is read again on each pass, because Disconnect normally erases the entry through
	// OnSessionDisconnected.
	while (m_sessions.GetCount() > 0) {
		CHashMap<unsigned int, CSession *, HashInt>::iterator first = m_sessions.Begin();
		CSession *session = first.GetValue();
		unsigned int id = first.GetKey();
		session->Disconnect(reason);
		// A session already ended cannot remove itself again; never loop on it.
		if (m_sessions.GetCount() > 0 && m_sessions.Begin().GetValue() == session)
			m_sessions.Erase(id);
	}
}

CSession *CSessionFactoryBase::GetSession(unsigned int sessionId)
{
	CSession **found = m_sessions.Find(sessionId);
	return found != nullptr ? *found : nullptr;
}

void CSessionFactoryBase::StopConnecterThread()
{
	// Stop and Join block the calling thread until the connecter loop ends; a reactor that is not
	// running is left alone.
	if (m_connecterReactor.IsRunning()) {
		m_connecterReactor.Stop(0);
		m_connecterReactor.Join();
	}
}

void CSessionFactoryBase::AdoptSession(CSession *session)
{
	// The session is registered for I/O and gets its callback before OnSessionConnected adds it to
	// the map.
	m_pReactor->RegisterIO(session);
	session->RegisterSessionCallback(this);
	OnSessionConnected(session);
}

void CSessionFactoryBase::DropChannel(CChannel *channel)
{
	channel->Disconnect();
	delete channel;
}
