#include "channelprotocol/APISessionFactory.h"

#include "channelprotocol/Session.h"
#include "channelprotocol/APISessionConnecter.h"
#include "network/Channel.h"

// The next step when a reconnect event could not be queued.
static const int RECONNECT_RETRY_MS = 10;

CAPISessionFactory::CAPISessionFactory(CReactor *reactor, int maxSession)
	: CSessionFactoryBase(reactor, maxSession), m_pFrontManager(nullptr), m_bConnecting(false)
{
	m_pFrontManager = new CAPIConnecterManager(&m_connecterReactor, this);
}

CAPISessionFactory::~CAPISessionFactory()
{
	Stop();
	delete m_pFrontManager;
}

void CAPISessionFactory::RegisterConnecter(const char *location)
{
	m_pFrontManager->AppendConnecter(new CAPISessionConnecter(location));
}

void CAPISessionFactory::Start()
{
	m_connecterReactor.Create();
	SendEvent(EVENT_API_START, 0, nullptr);
}

void CAPISessionFactory::InterruptConnecters()
{
	m_pFrontManager->Interrupt();
}

void CAPISessionFactory::Stop()
{
	// The connecter thread may wait for the main thread in a hand-over; the main loop is
	// still running here, so it answers and the join completes.
	InterruptConnecters();
	StopConnecterThread();
	SendEvent(EVENT_API_DISCONNECT_ALL, 0, nullptr);
}

void CAPISessionFactory::EnableConnecter(bool enable)
{
	SendEvent(EVENT_API_ENABLE, enable ? 1 : 0, nullptr);
}

void CAPISessionFactory::ConnectFronts()
{
	KillTimer(TIMER_API_CONNECT);
	int wanted = m_nMaxSession - m_sessions.GetCount();
	if (wanted <= 0 || !m_bConnectEnabled || m_bConnecting || m_bStopped)
		return;
	m_bConnecting = m_pFrontManager->Connect(wanted);
	if (!m_bConnecting)
		SetTimer(TIMER_API_CONNECT, RECONNECT_RETRY_MS);
}

void CAPISessionFactory::OnTimer(int timerId)
{
	if (timerId == TIMER_API_CONNECT)
		ConnectFronts();
}

int CAPISessionFactory::HandleEvent(int eventId, unsigned int param, void *data)
{
	switch (eventId) {
	case EVENT_API_CONNECT_FAILED:
		if (param == API_RETRY_LATER) {
			// The end of an attempt that reached fewer sessions than wanted.
			m_bConnecting = false;
			SetTimer(TIMER_API_CONNECT, API_RETRY_MS);
		} else if (param == API_CONNECT_NOW) {
			OnTimer(TIMER_API_CONNECT);
		} else if (param == API_SESSION_FAILED) {
			// No attempt ends here: one may still run for another session.
			SetTimer(TIMER_API_CONNECT, API_RETRY_MS);
		}
		return 0;
	case EVENT_API_NEW_CHANNEL: {
		CChannel *channel = static_cast<CChannel *>(data);
		// A second session beyond the maximum would be one the program never asked for.
		if (m_sessions.GetCount() >= m_nMaxSession || m_bStopped) {
			DropChannel(channel);
			m_bConnecting = false;
			return API_CHANNEL_ENOUGH;
		}
		CSession *session = CreateSession(channel, false);
		if (session == nullptr) {
			DropChannel(channel);
			return API_CHANNEL_DROPPED;
		}
		AdoptSession(session);
		if (m_sessions.GetCount() >= m_nMaxSession)
			m_bConnecting = false;
		return API_CHANNEL_TAKEN;
	}
	case EVENT_API_START:
		m_bStopped = false;
		OnTimer(TIMER_API_CONNECT);
		return 0;
	case EVENT_API_ENABLE:
		m_bConnectEnabled = param != 0;
		OnTimer(TIMER_API_CONNECT);
		return 0;
	case EVENT_API_DISCONNECT_ALL:
		m_bStopped = true;
		KillTimer(TIMER_API_CONNECT);
		DisconnectAll(0);
		return 0;
	default:
		return 0;
	}
}

void CAPISessionFactory::OnSessionConnected(CSession *session)
{
	m_sessions.Insert(session->GetSessionID(), session);
}

void CAPISessionFactory::OnSessionDisconnected(CSession *session, int)
{
	ForgetSession(session, API_CONNECT_NOW);
}

void CAPISessionFactory::OnSessionFailed(CSession *session)
{
	ForgetSession(session, API_SESSION_FAILED);
}

void CAPISessionFactory::ForgetSession(CSession *session, unsigned int next)
{
	m_sessions.Erase(session->GetSessionID());
	if (!m_pFrontManager->OnDisconnect(session->GetChannel(), next))
		SetTimer(TIMER_API_CONNECT, next == API_SESSION_FAILED ? API_RETRY_MS : RECONNECT_RETRY_MS);
}

