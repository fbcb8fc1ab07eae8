#include "ptopudpchannelprotocol/PTOPUdpSessionConnecter.h"

#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionFactory.h"

CPTOPUdpSessionConnecter::CPTOPUdpSessionConnecter(CReactor *reactor, CPTOPUdpSessionFactory *factory,
						   const char *location)
	: CEventHandler(reactor), m_pFactory(factory), m_location(location), m_pChannel(nullptr)
{
}

CPTOPUdpSessionConnecter::~CPTOPUdpSessionConnecter()
{
}

void CPTOPUdpSessionConnecter::CheckChannel(CChannel *lost)
{
	SetTimer(PTOPUDP_CONNECT_TIMER, PTOPUDP_CONNECT_INTERVAL_MS);
	if (m_pChannel == nullptr)
		OnTimer(PTOPUDP_CONNECT_TIMER);
	else if (lost == m_pChannel)
		m_pChannel = nullptr;
}

void CPTOPUdpSessionConnecter::OnTimer(int)
{
	if (m_pFactory->GetSessionCount() >= m_pFactory->GetMaxSessions() || !m_pFactory->IsConnecting()) {
		KillTimer(0);
		return;
	}
	// A failed attempt (a host that does not resolve) keeps the timer: again in a second.
	m_pChannel = CNetworkFactory::GetInstance()->CreateChannel(&m_location);
	if (m_pChannel == nullptr)
		return;
	if (m_pFactory->SendEvent(EVENT_PTOPUDP_NEW_CHANNEL, 0, m_pChannel) < 0) {
		m_pChannel = nullptr; // refused and closed by the factory: try again later
		return;
	}
	KillTimer(0);
}
