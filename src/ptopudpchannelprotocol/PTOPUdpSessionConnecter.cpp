#include "ptopudpchannelprotocol/PTOPUdpSessionConnecter.h"

#include "event/Reactor.h"
#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionFactory.h"

CPTOPUdpSessionConnecter::CPTOPUdpSessionConnecter(CReactor *reactor, CPTOPUdpSessionFactory *factory,
						   const char *location)
	: CEventHandler(reactor), m_pFactory(factory), m_location(location), m_pChannel(nullptr),
	  m_nOpenedAt(0)
{
}

CPTOPUdpSessionConnecter::~CPTOPUdpSessionConnecter()
{
}

void CPTOPUdpSessionConnecter::CheckChannel(CChannel *lost)
{
	SetTimer(PTOPUDP_CONNECT_TIMER, PTOPUDP_CONNECT_INTERVAL_MS);
	if (m_pChannel != nullptr && lost == m_pChannel) {
		m_pChannel = nullptr;
		if (!LivedTheInterval())
			return;
	}
	if (m_pChannel == nullptr)
		OnTimer(PTOPUDP_CONNECT_TIMER);
}

// From the pass that opened it: a slow opening (a host lookup) counts as lived, since no
// other attempt of this connecter ran meanwhile.
bool CPTOPUdpSessionConnecter::LivedTheInterval() const
{
	unsigned int lived = m_pReactor->GetClockTimestamp() - m_nOpenedAt;
	return lived >= static_cast<unsigned int>(PTOPUDP_CONNECT_INTERVAL_MS);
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
	m_nOpenedAt = m_pReactor->GetClockTimestamp();
	KillTimer(0);
}
