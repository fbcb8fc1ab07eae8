/*
 * Keeps one location, its mark and the channel of its live session. Connect builds a channel
 * through the network factory's single instance and reports the result at level 5. CheckChannel
 * clears the stored channel only on an exact pointer match.
 */
#include "channelprotocol/SessionConnecter.h"

#include "network/NetworkFactory.h"
#include "utility/EventMonitor.h"

CSessionConnecter::CSessionConnecter(const char *location, unsigned int mark)
	: m_name(location), m_nMark(mark), m_pChannel(nullptr)
{
}

CSessionConnecter::~CSessionConnecter()
{
}

void CSessionConnecter::CheckChannel(CChannel *channel)
{
	if (m_pChannel == channel)
		m_pChannel = nullptr;
}

CChannel *CSessionConnecter::Connect()
{
	CChannel *channel = CNetworkFactory::GetInstance()->CreateChannel(&m_name);
	const char *host = m_name.GetServerHost();
	if (channel != nullptr)
		stdEventMonitor.report(5, "Connect", "Connect to %s:%d", host, m_name.GetPort());
	else
		stdEventMonitor.report(5, "Connect", "Connect to %s:%d Error", host, m_name.GetPort());
	return channel;
}
