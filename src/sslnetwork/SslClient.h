// Runs the TLS client handshake on a connected descriptor and checks the server: the chain
// against the system trust store (plus the file named by ORVEX_TLS_CA_FILE) and the host
// name of the location, which also goes out as SNI. ORVEX_TLS_VERIFY=0 alone switches the
// check off. Blocks its caller (connecter threads); made for one connect by the chain.
#ifndef ORVEX_SSLNETWORK_SSLCLIENT_H
#define ORVEX_SSLNETWORK_SSLCLIENT_H

#include <openssl/ssl.h>

#include <string>

#include "tcpnetwork/TcpClient.h"

class CSslClient : public CTcpClient
{
public:
	// The context is the factory's and outlives the client.
	explicit CSslClient(SSL_CTX *context);
	~CSslClient() override;

	CChannel *Connect(CServiceName *name) override;
	CChannel *Connect(CServiceName *name, int fd) override;
	using CTcpClient::Connect;
	// The handshake; the descriptor is closed when it fails.
	CChannel *CreateChannel(int fd) override;

private:
	bool SetPeerCheck(SSL *ssl);

	SSL_CTX *m_pContext;
	std::string m_host; // the location's host, for the name check and SNI
};

#endif
