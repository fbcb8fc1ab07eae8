/*
 * Runs one stream session's life. The constructor gives the session an id and builds its channel
 * protocol, and the reactor's input, output and id queries go straight to that protocol.
 * Disconnect ends a session in a fixed order: it marks it, closes the channel through the
 * protocol, tells the callback and posts the delete event. CSessionCommon::HandleEvent, or the
 * retry timer in OnTimer, later deletes the session from the reactor. The destructor closes the
 * log before freeing the protocol and then the channel.
 */
#include "channelprotocol/Session.h"

#include <time.h>

#include "channelprotocol/ChannelProtocol.h"
#include "channelprotocol/SessionCallback.h"
#include "channelprotocol/SessionCommon.h"
#include "network/Channel.h"
#include "utility/Errors.h"

std::atomic<unsigned int> g_dwSessionIDBase(0);

// Retries the self-delete when the event ring was full, so a session is never leaked.
static const int DELETE_RETRY_TIMER = EVENT_SESSION_DELETE;
static const int DELETE_RETRY_MS = 10;

CSession::CSession(CReactor *reactor, CChannel *channel, int recvSize)
	: CEventHandler(reactor), m_pChannel(channel), m_pChannelProtocol(nullptr),
	  m_pCallback(nullptr), m_bSuspendRead(false), m_bDisconnected(false)
{
	if (channel == nullptr)
		ReportFatalError("DesignError", "CXTPControl can't use NULL channel", 18,
		                 "../../source/channelprotocol/Session");
	unsigned int counter = ++g_dwSessionIDBase;
	// The seconds go in the high bits and the counter in the low 16 bits: time 100 with counter 3
	// gives (100 << 16) + 3 = 6553603. A counter above 65535 carries into the seconds part.
	m_nSessionID = (static_cast<unsigned int>(time(nullptr)) << 16) + counter;
	m_pChannelProtocol = new CChannelProtocol(reactor, channel, recvSize);
	// Read and write failure events from the layers reach HandleEvent this way and become
	// Disconnect calls.
	m_pChannelProtocol->RegisterErrorHandler(this);
}

CSession::~CSession()
{
	// The log file hangs on the channel, so it is closed while the channel still exists.
	CloseChannelLogFile();
	delete m_pChannelProtocol;
	m_pChannel->Disconnect();
	delete m_pChannel;
}

int CSession::HandleInput()
{
	return m_pChannelProtocol->HandleInput();
}

int CSession::HandleOutput()
{
	return m_pChannelProtocol->HandleOutput();
}

void CSession::GetIds(int *readId, int *writeId)
{
	CSessionCommon::GetIds(m_pChannelProtocol, m_bSuspendRead, readId, writeId);
}

int CSession::HandleEvent(int eventId, unsigned int, void *)
{
	return CSessionCommon::HandleEvent(this, eventId);
}

void CSession::OnTimer(int timerId)
{
	// Only a session that has already disconnected deletes itself here; the timer exists only
	// after a failed post.
	if (timerId == DELETE_RETRY_TIMER && m_bDisconnected)
		delete this;
}

void CSession::Disconnect(int reason)
{
	if (m_bDisconnected)
		return;
	if (reason == 0) {
		// A failing flush has sent 0x1002, which ended the session inside this call.
		if (m_pChannelProtocol->Flush() < 0 || m_bDisconnected)
			return;
	}
	// The flag is set before anything else runs, so a Disconnect reached again from the protocol
	// or the callback returns at once.
	m_bDisconnected = true;
	m_pChannelProtocol->DisconnectChannel();
	OnChannelLost(reason);
	// The session is never deleted inside this call chain; the posted event deletes it after the
	// callers unwind.
	if (!PostEvent(EVENT_SESSION_DELETE, 0, nullptr))
		SetTimer(DELETE_RETRY_TIMER, DELETE_RETRY_MS);
}

void CSession::OnChannelLost(int reason)
{
	if (m_pCallback != nullptr)
		m_pCallback->OnSessionDisconnected(this, reason);
}

bool CSession::IsChannelWriteBusy()
{
	return m_pChannelProtocol->IsWriteBusy();
}

bool CSession::OpenChannelLogFile(const char *directory, const char *name)
{
	return CSessionCommon::OpenChannelLogFile(m_pChannel, directory, name);
}

void CSession::CloseChannelLogFile()
{
	CSessionCommon::CloseChannelLogFile(m_pChannel);
}
