// Reaches a location through the SOCKS proxy its text names: connects to the proxy (or
// takes a descriptor already connected to it) and asks it to connect on to the location's
// host and port. Blocks its caller, so it runs on connecter threads only; made for one
// connect by the factory chain. The channel it returns belongs to the caller.
#ifndef ORVEX_SOCKSNETWORK_SOCKSCLIENT_H
#define ORVEX_SOCKSNETWORK_SOCKSCLIENT_H

#include "tcpnetwork/TcpClient.h"

class CSocksClient : public CTcpClient
{
public:
	CSocksClient();
	~CSocksClient() override;

	CChannel *Connect(CServiceName *name) override;
	// fd is connected to the proxy; it is closed when the exchange fails.
	CChannel *Connect(CServiceName *name, int fd) override;
	using CTcpClient::Connect;
	CChannel *CreateChannel(int fd) override;

private:
	CChannel *Handshake(CServiceName *name, int fd);

	// "Proxy connect failed, rtn=..., errno=..., msg=<socksinfo>\n"; never holds a password.
	char m_failureText[640];
};

#endif
