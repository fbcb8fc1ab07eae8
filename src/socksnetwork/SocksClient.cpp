/*
 * Connects to the proxy named in the location, or straight to the server when no proxy type is
 * set, then runs the SOCKS exchange on the connected descriptor. On failure, m_errorMsg points at
 * a fixed text or at m_failureText. m_failureText is rewritten by the next Handshake.
 */
#include "socksnetwork/SocksClient.h"

#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "network/ReportLine.h"
#include "network/ServiceName.h"
#include "socksnetwork/SocksHandshake.h"
#include "tcpnetwork/TcpChannel.h"
#include "utility/Errors.h"

static const char TEXT_INVALID_PORT[] = "Invalid port";

CSocksClient::CSocksClient()
{
	m_failureText[0] = '\0';
}

CSocksClient::~CSocksClient()
{
}

CChannel *CSocksClient::Connect(CServiceName *name)
{
	// An empty proxy type means a direct connection to the server's own host and port.
	bool proxy = name->GetProxyType()[0] != '\0';
	const char *host = proxy ? name->GetProxyHost() : name->GetServerHost();
	int port = proxy ? name->GetProxyPort() : name->GetPort();
	// The location may come from a name-server reply: refuse it, keep the process.
	if (port == 0) {
		PRINT_RUNTIME_REPORT(TEXT_INVALID_PORT, __LINE__);
		m_errorMsg = TEXT_INVALID_PORT;
		return nullptr;
	}

	int fd = OpenConnection(host, port);
	if (fd < 0)
		return nullptr;
	return Handshake(name, fd);
}

CChannel *CSocksClient::Connect(CServiceName *name, int fd)
{
	return Handshake(name, fd);
}

CChannel *CSocksClient::CreateChannel(int fd)
{
	return new CTcpChannel(fd);
}

CChannel *CSocksClient::Handshake(CServiceName *name, int fd)
{
	m_failureText[0] = '\0';
	m_errorMsg = nullptr;
	const char *type = name->GetProxyType();
	if (type[0] == '\0')
		return CreateChannel(fd);

	int result;
	// Only "socks4" and "socks4a" are matched by name. Any other non-empty type is treated as
	// SOCKS 5, which sends the host name for the proxy to resolve.
	if (strcmp(type, "socks4") == 0)
		result = socks4_connect(fd, name->GetProxyUser(), name->GetServerHost(), name->GetPort(),
		                        false);
	else if (strcmp(type, "socks4a") == 0)
		result = socks4_connect(fd, name->GetProxyUser(), name->GetServerHost(), name->GetPort(),
		                        true);
	else
		result = socks5_connect(fd, name->GetProxyUser(), name->GetProxyPassword(),
		                        name->GetServerHost(), name->GetPort(), false);
	if (result != SOCKS_OK) {
		snprintf(m_failureText, sizeof(m_failureText),
		         "Proxy connect failed, rtn=%d, errno=%d, msg=%s\n", result, syscode, socksinfo);
		m_errorMsg = m_failureText;
		close(fd);
		return nullptr;
	}
	return CreateChannel(fd);
}
