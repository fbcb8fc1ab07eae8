/*
 * Builds the heartbeat layer on the session's reactor, stacks it on the channel protocol under id
 * 0 and routes its errors to the session, whose event handler drops the layer's three events and
 * passes every other event to the base.
 */
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatSession.h"

#include "ptopudpchannelprotocol/PTOPUdpChannelProtocol.h"
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatProtocol.h"

CPTOPUdpHeartBeatSession::CPTOPUdpHeartBeatSession(CReactor *reactor, CChannel *channel)
	: CPTOPUdpSession(reactor, channel, PTOPUDP_RECEIVE_SIZE), m_pHeartBeatProtocol(nullptr)
{
	m_pHeartBeatProtocol = new CPTOPUdpHeartBeatProtocol(m_pReactor);
	m_pHeartBeatProtocol->AttachLower(m_pChannelProtocol, 0);
	m_pHeartBeatProtocol->RegisterErrorHandler(this);
}

CPTOPUdpHeartBeatSession::~CPTOPUdpHeartBeatSession()
{
	delete m_pHeartBeatProtocol;
}

int CPTOPUdpHeartBeatSession::HandleEvent(int eventId, unsigned int param, void *data)
{
	switch (eventId) {
	case EVENT_UDP_HEARTBEAT:
	case EVENT_UDP_HEARTBEAT_SEND_FAILED:
	case EVENT_UDP_BAD_PACKAGE:
		return 0;
	default:
		return CPTOPUdpSession::HandleEvent(eventId, param, data);
	}
}
