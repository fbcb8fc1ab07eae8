/*
 * The constructor builds the listening socket in this order: create, SO_REUSEADDR, bind,
 * non-blocking mode, listen. Accept then takes one pending connection per call and hands its
 * descriptor to the overridable CreateChannel.
 */
#include "tcpnetwork/TcpServer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "network/ServiceName.h"
#include "tcpnetwork/TcpChannel.h"
#include "utility/Errors.h"

CTcpServer::CTcpServer(CServiceName *name) : CServerBase(name), m_fd(-1)
{
	m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
	if (m_fd < 0)
		REPORT_RUNTIME_ERROR("Can not create socket for tcp CServer", __LINE__);
	int on = 1;
	// Lets the port be bound again while connections from an earlier listener linger in TIME_WAIT.
	setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_port = htons(static_cast<uint16_t>(name->GetPort()));
	addr.sin_addr.s_addr = htonl(INADDR_ANY);
	const char *host = name->GetServerHost();
	// Only a host starting with a digit goes to inet_pton, so a name such as "localhost" keeps the
	// bind on INADDR_ANY.
	if (host[0] >= '0' && host[0] <= '9')
		inet_pton(AF_INET, host, &addr.sin_addr);
	if (bind(m_fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0)
		REPORT_RUNTIME_ERROR("Can not bind port for tcp CServer", __LINE__);
	// Retried only on EINTR. Non-blocking, accept returns -1 at once when nothing is pending,
	// which is why Accept ignores its wait.
	while (ioctl(m_fd, FIONBIO, &on) < 0) {
		if (errno != EINTR) {
			close(m_fd);
			REPORT_RUNTIME_ERROR("Can not set FIONBIO for socket", __LINE__);
		}
	}
	if (listen(m_fd, 5) != 0)
		REPORT_RUNTIME_ERROR("Server can not listen", __LINE__);
}

CTcpServer::~CTcpServer()
{
	if (m_fd >= 0)
		close(m_fd);
}

CChannel *CTcpServer::Accept(int)
{
	int fd = accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
	if (fd < 0)
		return nullptr;
	int on = 1;
	// A failure here is only printed; the channel is still created.
	if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) < 0)
		perror("setsockopt of TCP_NODELAY error");
	return CreateChannel(fd);
}

CChannel *CTcpServer::CreateChannel(int fd)
{
	return new CTcpChannel(fd);
}

// With port 0 in the location this reads the port the kernel chose, e.g. 40123.
int CTcpServer::GetLocalPort()
{
	struct sockaddr_in addr;
	socklen_t len = sizeof(addr);
	if (getsockname(m_fd, reinterpret_cast<struct sockaddr *>(&addr), &len) != 0)
		return 0;
	return ntohs(addr.sin_port);
}
