// A listening TCP socket that accepts non-blocking channels with TCP_NODELAY. Used on the
// reactor thread of its listen control, which owns it. Set-up failures stop the process.
#ifndef ORVEX_TCPNETWORK_TCPSERVER_H
#define ORVEX_TCPNETWORK_TCPSERVER_H

#include "network/ServerBase.h"

class CTcpServer : public CServerBase
{
public:
	// Binds the location's port on every interface; a dotted host in the location
	// narrows the bind to that address (tests listen on 127.0.0.1, port 0).
	explicit CTcpServer(CServiceName *name);
	~CTcpServer() override;

	CChannel *Accept(int wait) override;
	int GetId() override { return m_fd; }
	virtual CChannel *CreateChannel(int fd);

	// The port actually bound (useful with port 0); 0 when unknown.
	int GetLocalPort();

private:
	int m_fd;
};

#endif
