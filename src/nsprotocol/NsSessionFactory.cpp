/*
 * Adds the name-server phase to the API session factory. A name-server connecter manager runs on
 * the connecter reactor. During the phase, a new channel becomes a name-server session that sends
 * the stored request, and each received piece goes through the reply reader into RegisterFront. A
 * reply timer ends an exchange that stops answering, and the phase ends once a header has been
 * read. Outside the phase, connect failures are counted and every third one starts the phase
 * again.
 */
#include "nsprotocol/NsSessionFactory.h"

#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "channelprotocol/APISessionConnecter.h"
#include "network/Channel.h"
#include "nsprotocol/NsPackage.h"
#include "nsprotocol/NsSession.h"

// Every third failure (an attempt that reached nothing, a lost session, the end of a
// name-server exchange) sends the factory back to the name servers.
static const int NS_FAILURES_PER_ASK = 3;

CNsSessionFactory::CNsSessionFactory(CReactor *reactor, int maxSession)
	: CAPISessionFactory(reactor, maxSession), m_pNsManager(nullptr), m_pNsSession(nullptr),
	  m_pNsChannel(nullptr), m_bHasNameServers(false), m_bNsPhase(false), m_bNsConnecting(false),
	  m_nFailureCount(0), m_nUserInfoLength(0)
{
	memset(m_userInfo, 0, sizeof(m_userInfo));
	// The manager runs on the connecter reactor and reports back to this factory.
	m_pNsManager = new CAPIConnecterManager(&m_connecterReactor, this);
}

CNsSessionFactory::~CNsSessionFactory()
{
	// The connecter thread must be gone before the manager it runs.
	Stop();
	delete m_pNsManager;
}

void CNsSessionFactory::InterruptConnecters()
{
	CAPISessionFactory::InterruptConnecters();
	m_pNsManager->Interrupt();
}

const char *CNsSessionFactory::RegisterNameServer(const char *location)
{
	CAPISessionConnecter *connecter = new CAPISessionConnecter(location);
	// The connecter is built only so its parsed location can be checked; a refused one is deleted
	// at once.
	const char *why = CAPIConnecterManager::WhyNotConnectable(connecter->GetServiceName());
	if (why != nullptr) {
		delete connecter;
		return why;
	}
	m_bHasNameServers = true;
	m_bNsPhase = true;
	m_pNsManager->AppendConnecter(connecter);
	return nullptr;
}

void CNsSessionFactory::RegisterNsvcUserInfo(const char *data, int length)
{
	// A refused length keeps the previous request. A length of 0 is stored, and then no request is
	// sent.
	if (data == nullptr || length < 0 || length > NS_USER_INFO_SIZE)
		return;
	memcpy(m_userInfo, data, length);
	m_nUserInfoLength = length;
}

void CNsSessionFactory::AskNameServer()
{
	// Cancelled first, because every path below either starts an attempt or sets the timer again.
	KillTimer(TIMER_API_CONNECT);
	if (m_pNsSession != nullptr || m_bNsConnecting || m_bStopped)
		return;
	// False means no attempt started; the connect timer then tries again after API_RETRY_MS.
	m_bNsConnecting = m_pNsManager->Connect(1);
	if (!m_bNsConnecting)
		SetTimer(TIMER_API_CONNECT, API_RETRY_MS);
}

void CNsSessionFactory::OnTimer(int timerId)
{
	// The connect timer means a name-server ask only during the phase; otherwise it belongs to the
	// base factory.
	if (timerId == TIMER_API_CONNECT && m_bNsPhase) {
		AskNameServer();
		return;
	}
	if (timerId == TIMER_NS_REPLY) {
		EndNameServerExchange();
		return;
	}
	CAPISessionFactory::OnTimer(timerId);
}

void CNsSessionFactory::EndNameServerExchange()
{
	KillTimer(TIMER_NS_REPLY);
	// Tells the manager the exchange is over; if it starts nothing now, the connect timer retries.
	if (!m_pNsManager->OnDisconnect(m_pNsChannel, API_CONNECT_NOW))
		SetTimer(TIMER_API_CONNECT, API_RETRY_MS);
	if (m_pNsSession != nullptr) {
		CNsSession *session = m_pNsSession;
		session->Disconnect(0);
		m_pNsSession = nullptr;
	}
	// The phase ends only if a header was read. An exchange that ended before one leaves the phase
	// on, so the next ask goes to a name server again.
	if (!m_reader.FirstPieceExpected())
		m_bNsPhase = false;
}

int CNsSessionFactory::HandleEvent(int eventId, unsigned int param, void *data)
{
	// With no name server registered, every event goes to the base factory.
	if (!m_bHasNameServers)
		return CAPISessionFactory::HandleEvent(eventId, param, data);

	switch (eventId) {
	case EVENT_API_CONNECT_FAILED:
		if (m_bNsPhase) {
			// No name server reached, or none answered: ask again in 5 seconds.
			if (param == API_RETRY_LATER)
				m_bNsConnecting = false;
			// A failure during the phase restarts the count, so three new front failures are
			// needed before the next ask.
			m_nFailureCount = 0;
			SetTimer(TIMER_API_CONNECT, API_RETRY_MS);
			return 0;
		}
		m_nFailureCount++;
		// Example: failures 1 and 2 go to the base factory; failure 3 clears the base connecting
		// flag on a retry-later, turns the phase on and asks at once, as the timer would.
		if (m_nFailureCount % NS_FAILURES_PER_ASK == 0) {
			if (param == API_RETRY_LATER)
				m_bConnecting = false;
			m_bNsPhase = true;
			OnTimer(TIMER_API_CONNECT);
			return 0;
		}
		return CAPISessionFactory::HandleEvent(eventId, param, data);

	case EVENT_API_NEW_CHANNEL: {
		if (!m_bNsPhase)
			return CAPISessionFactory::HandleEvent(eventId, param, data);
		CChannel *channel = static_cast<CChannel *>(data);
		m_bNsConnecting = false;
		// A second channel, or one that arrives after stopping, is closed and deleted here and
		// reported as not needed.
		if (m_pNsSession != nullptr || m_bStopped) {
			channel->Disconnect();
			delete channel;
			return API_CHANNEL_ENOUGH;
		}
		m_pNsChannel = channel;
		m_pNsSession = new CNsSession(m_pReactor, channel);
		m_pReactor->RegisterIO(m_pNsSession);
		m_pNsSession->RegisterHandler(this);
		if (m_nUserInfoLength > 0) {
			CNsPackage request;
			// Allocates 4096 bytes, and the window is then cut to the at most 64 bytes of the
			// request.
			request.ConstructAllocate(NS_SESSION_RECV_SIZE, 0);
			memcpy(request.AllocateMax(), m_userInfo, m_nUserInfoLength);
			request.Truncate(m_nUserInfoLength);
			m_pNsSession->Send(&request);
		}
		// The reader is reset before any reply can arrive, and the timer limits the wait for the
		// first piece.
		m_reader.Reset();
		SetTimer(TIMER_NS_REPLY, NS_REPLY_TIMEOUT_MS);
		return API_CHANNEL_TAKEN;
	}

	case EVENT_API_DISCONNECT_ALL:
		KillTimer(TIMER_NS_REPLY);
		if (m_pNsSession != nullptr) {
			CNsSession *session = m_pNsSession;
			// The pointer is cleared before Disconnect so the session is not reached through it
			// again during the close.
			m_pNsSession = nullptr;
			session->Disconnect(0);
		}
		return CAPISessionFactory::HandleEvent(eventId, param, data);

	default:
		return CAPISessionFactory::HandleEvent(eventId, param, data);
	}
}

int CNsSessionFactory::HandlePackage(CNsPackage *package, CNsSession *session)
{
	// Pieces of an exchange already ended are not part of any reply.
	if (session != m_pNsSession)
		return 0;
	KillTimer(TIMER_NS_REPLY);
	std::vector<std::string> fronts;
	// The name server's own location decides whether the fronts go through its proxy.
	CServiceName *nameServer = m_pNsManager->GetConnectedServiceName();
	TNsReplyProgress progress = m_reader.Feed(package->Address(), package->Length(), nameServer, &fronts);
	// The old fronts are cleared only in the piece that holds the header, which is once per reply
	// and before its first front is registered.
	if (progress.headerParsed)
		m_pFrontManager->Clear_Connecters();
	for (std::string &front : fronts) {
		RegisterFront(front.c_str());
		// A front reached through a proxy carries the proxy password.
		std::fill(front.begin(), front.end(), '\0');
	}
	// A complete reply ends the exchange; otherwise each piece restarts the reply timer.
	if (progress.complete)
		EndNameServerExchange();
	else
		SetTimer(TIMER_NS_REPLY, NS_REPLY_TIMEOUT_MS);
	return 0;
}

void CNsSessionFactory::OnNsSessionDisconnected(int)
{
	// The session deletes itself after this call, so the pointer is only cleared.
	m_pNsSession = nullptr;
}
