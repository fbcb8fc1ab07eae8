/*
 * Records the one channel made for a location: ConnectChannel sets it on the connecter thread, and
 * ResetChannel clears it only while it still names that channel.
 */
#include "channelprotocol/APISessionConnecter.h"

#include <unistd.h>

#include "network/NetworkFactory.h"

CAPISessionConnecter::CAPISessionConnecter(const char *location) : m_name(location), m_pChannel(nullptr)
{
}

CAPISessionConnecter::~CAPISessionConnecter()
{
}

void CAPISessionConnecter::ResetChannel(CChannel *channel)
{
	CChannel *expected = channel;
	// Compare and clear in one step, so an older channel leaves a newer one in place.
	m_pChannel.compare_exchange_strong(expected, nullptr);
}

CChannel *CAPISessionConnecter::ConnectChannel(int fd)
{
	if (m_pChannel.load() != nullptr) {
		// One channel per front: a second one would be handed over twice.
		close(fd);
		return nullptr;
	}
	CChannel *channel = CNetworkFactory::GetInstance()->CreateChannel(&m_name, fd);
	m_pChannel.store(channel);
	return channel;
}
