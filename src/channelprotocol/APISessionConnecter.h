// One front (or name-server) location and the channel made for it. Owned by a connecter
// manager. The channel pointer is set on the connecter thread and cleared on the main
// reactor thread when the session that owns the channel ends; it is only compared there.
#ifndef ORVEX_NETWORK_APISESSIONCONNECTER_H
#define ORVEX_NETWORK_APISESSIONCONNECTER_H

#include <atomic>

#include "network/ServiceName.h"

class CChannel;

class CAPISessionConnecter
{
public:
	explicit CAPISessionConnecter(const char *location);
	~CAPISessionConnecter();
	CAPISessionConnecter(const CAPISessionConnecter &) = delete;
	CAPISessionConnecter &operator=(const CAPISessionConnecter &) = delete;

	// Forgets the channel when it is this one (the pointer is not followed).
	void ResetChannel(CChannel *channel);
	bool IsConnected() const { return m_pChannel.load() != nullptr; }
	bool HoldsChannel(CChannel *channel) const
	{
		return channel != nullptr && m_pChannel.load() == channel;
	}
	bool IsProxy() const { return m_name.GetProxyType()[0] != '\0'; }
	CServiceName *GetServiceName() { return &m_name; }
	// Wraps the connected descriptor through the factory chain, TLS or SOCKS handshake
	// included; the new channel, or null (the descriptor is then closed, also when the
	// connecter already has a channel).
	// Connecter thread.
	CChannel *ConnectChannel(int fd);

private:
	CServiceName m_name;
	std::atomic<CChannel *> m_pChannel; // not owned: the session owns it
};

#endif
