/*
 * Accepts a channel only while the factory has room and listening is on, and hands it over
 * synchronously with parameter 1; otherwise it closes and deletes the channel itself.
 */
#include "ptopudpchannelprotocol/PTOPUdpSessionListener.h"

#include "network/Channel.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionFactory.h"

CPTOPUdpSessionListener::CPTOPUdpSessionListener(CReactor *reactor, CPTOPUdpSessionFactory *factory,
						 CServerBase *server)
	: CListenCtrl(reactor, server), m_pFactory(factory)
{
}

CPTOPUdpSessionListener::~CPTOPUdpSessionListener()
{
}

int CPTOPUdpSessionListener::OnConnected(CChannel *channel)
{
	if (m_pFactory->GetSessionCount() < m_pFactory->GetMaxSessions() && m_pFactory->IsListening())
		return m_pFactory->SendEvent(EVENT_PTOPUDP_NEW_CHANNEL, 1, channel) < 0 ? -1 : 0;
	channel->Disconnect();
	delete channel;
	return -1;
}
