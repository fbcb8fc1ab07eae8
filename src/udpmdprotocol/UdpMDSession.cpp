/*
 * Puts the record layer on top of the heartbeat protocol and routes what it yields: records from
 * that layer go to the registered handler with its answer returned, the malformed-record event is
 * swallowed, and every other event goes to the heartbeat session.
 */
#include "udpmdprotocol/UdpMDSession.h"

#include "ptopudpchannelprotocol/PTOPUdpHeartBeatProtocol.h"
#include "udpmdprotocol/UdpMDPackage.h"
#include "udpmdprotocol/UdpMDProtocol.h"
#include "udpmdprotocol/UdpMDSessionCallback.h"

CUdpMDSession::CUdpMDSession(CReactor *reactor, CChannel *channel)
	: CPTOPUdpHeartBeatSession(reactor, channel), m_pMDProtocol(new CUdpMDProtocol(m_pReactor)),
	  m_pHandler(nullptr)
{
	m_pMDProtocol->AttachLower(m_pHeartBeatProtocol, 1);
	m_pMDProtocol->RegisterErrorHandler(this);
	m_pMDProtocol->RegisterUpperHandler(this);
}

CUdpMDSession::~CUdpMDSession() = default;

int CUdpMDSession::HandlePackage(CPackage *package, CProtocol *from)
{
	// Anything not from this session's own record layer, or arriving while no handler is
	// registered, is dropped with 0.
	if (from != m_pMDProtocol.get() || m_pHandler == nullptr)
		return 0;
	// The record layer's receive package is always a record package.
	return m_pHandler->HandlePackage(static_cast<CUdpMDPackage *>(package), this);
}

int CUdpMDSession::HandleEvent(int eventId, unsigned int param, void *data)
{
	if (eventId == EVENT_UDPMD_BAD_PACKAGE)
		return 0;
	return CPTOPUdpHeartBeatSession::HandleEvent(eventId, param, data);
}

int CUdpMDSession::SendRequestPackage(CUdpMDPackage *package)
{
	return m_pMDProtocol->Send(package, nullptr);
}

void CUdpMDSession::EnableHeartbeat(bool on)
{
	m_pHeartBeatProtocol->EnableHeartbeat(on);
}
