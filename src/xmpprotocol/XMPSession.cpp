/*
 * Builds a session that stacks its own XMP layer on the channel protocol, routes that layer's
 * errors back to itself and shares its send lock; read time-outs, failed heartbeats and bad frames
 * disconnect, and any other event goes to CSession.
 */
#include "xmpprotocol/XMPSession.h"

#include "channelprotocol/ChannelProtocol.h"
#include "xmpprotocol/XMPProtocol.h"

CXMPSession::CXMPSession(CReactor *reactor, CChannel *channel)
	: CSession(reactor, channel, XMP_SESSION_RECV_SIZE), m_pXMPProtocol(new CXMPProtocol(reactor))
{
	m_pXMPProtocol->AttachLower(m_pChannelProtocol, 0);
	m_pXMPProtocol->RegisterErrorHandler(this);
	m_pXMPProtocol->SetSendLock(GetSendLock());
}

CXMPSession::~CXMPSession()
{
	// The session created this layer in its constructor, so it owns it and frees it here.
	delete m_pXMPProtocol;
}

int CXMPSession::HandleEvent(int eventId, unsigned int param, void *data)
{
	switch (eventId) {
	case EVENT_READ_TIMEOUT:
	case EVENT_HEARTBEAT_FAILED:
	case EVENT_BAD_XMP_FRAME:
		Disconnect(eventId);
		return 0;
	default:
		return CSession::HandleEvent(eventId, param, data);
	}
}

int CXMPSession::SetHeartbeatTimeout(unsigned int timeout)
{
	return m_pXMPProtocol->SetHeartbeatTimeout(timeout);
}

void CXMPSession::SetHeartbeatMode(bool on)
{
	m_pXMPProtocol->SetHeartbeatMode(on ? 1 : 0);
}
