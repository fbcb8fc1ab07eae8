// Opens a datagram channel for a "udpp" location: an unbound, unconnected non-blocking
// socket aimed at the location's host and port, with no exchange. Made by the factory
// chain for one Connect on a connecter thread; the channel it returns owns the socket.
#ifndef ORVEX_PTOPUDPNETWORK_PTOPUDPCLIENT_H
#define ORVEX_PTOPUDPNETWORK_PTOPUDPCLIENT_H

#include <netinet/in.h>

#include "network/ClientBase.h"

class CPTOPUdpClient : public CClientBase
{
public:
	CPTOPUdpClient();
	~CPTOPUdpClient() override;

	// Null, with no socket left open, when the port is 0 or the host does not resolve.
	CChannel *Connect(CServiceName *name) override;
	using CClientBase::Connect;
	virtual CChannel *CreateChannel(const sockaddr_in &address);

private:
	int m_fd;
};

#endif
