/*
 * Puts the name-server protocol on top of the session's channel protocol and passes what it sends
 * up to the registered callback. The callback is dropped before the first close, so it hears of
 * the end only once.
 */
#include "nsprotocol/NsSession.h"

#include "channelprotocol/ChannelProtocol.h"
#include "nsprotocol/NsPackage.h"
#include "nsprotocol/NsProtocol.h"
#include "nsprotocol/NsSessionCallback.h"

CNsSession::CNsSession(CReactor *reactor, CChannel *channel)
	: CSession(reactor, channel, NS_SESSION_RECV_SIZE), m_pNsProtocol(new CNsProtocol(reactor)),
	  m_pNsCallback(nullptr)
{
	// Attaching with id 0 and registering this session as the upper handler is what brings
	// received pieces into HandlePackage.
	m_pNsProtocol->AttachLower(m_pChannelProtocol, 0);
	m_pNsProtocol->RegisterUpperHandler(this);
}

CNsSession::~CNsSession() = default;

int CNsSession::HandlePackage(CPackage *package, CProtocol *from)
{
	if (from == m_pNsProtocol.get() && m_pNsCallback != nullptr)
		return m_pNsCallback->HandlePackage(static_cast<CNsPackage *>(package), this);
	return 0;
}

int CNsSession::Send(CNsPackage *package)
{
	// Taken under the base session's send lock.
	CLockGuard guard(*GetSendLock());
	return m_pNsProtocol->Send(package, nullptr);
}

void CNsSession::Disconnect(int reason)
{
	if (IsDisconnected())
		return;
	CNsSessionCallback *callback = m_pNsCallback;
	// Told once: a failing final flush ends the session again inside the base call.
	m_pNsCallback = nullptr;
	if (callback != nullptr)
		callback->OnNsSessionDisconnected(reason);
	CSession::Disconnect(reason);
}
