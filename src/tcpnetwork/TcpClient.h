// Connects to a "tcp" location with a non-blocking socket and waits up to 5 s for the
// connection. Blocks its caller, so it runs on connecter threads only.
#ifndef ORVEX_TCPNETWORK_TCPCLIENT_H
#define ORVEX_TCPNETWORK_TCPCLIENT_H

#include "network/ClientBase.h"

class CTcpClient : public CClientBase
{
public:
	CTcpClient();
	~CTcpClient() override;

	CChannel *Connect(CServiceName *name) override;
	CChannel *Connect(CServiceName *name, int fd) override;
	using CClientBase::Connect;
	// Transports built on TCP (TLS) run their handshake here.
	virtual CChannel *CreateChannel(int fd);

protected:
	// A connected non-blocking socket to host:port, waiting up to the connect wait; -1
	// with the failure text in m_errorMsg.
	int OpenConnection(const char *host, int port);
};

#endif
