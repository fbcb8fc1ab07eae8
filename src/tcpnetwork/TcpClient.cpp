/*
 * Opens a non-blocking IPv4 TCP connection for a service location and wraps the descriptor in a
 * channel. Connect checks the port, OpenConnection makes and tunes the socket, resolves the host
 * and waits for the connect to finish, and CreateChannel, which subclasses override, turns the
 * descriptor into a channel. Each failure after the socket exists closes it and leaves its text in
 * m_errorMsg; success sets m_errorMsg to null.
 */
#include "tcpnetwork/TcpClient.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "event/Clock.h"
#include "network/ConnectInterrupt.h"
#include "network/HostResolver.h"
#include "network/ReportLine.h"
#include "network/ServiceName.h"
#include "tcpnetwork/TcpChannel.h"
#include "utility/Errors.h"
#include "utility/TestHooks.h"

static const char TEXT_TIMEOUT[] = "Can not connect to CServer due to timeout";
static const char TEXT_FAILED[] = "Can not connect to CServer";
static const char TEXT_NO_HOST[] = "Can not find host by name";
static const char TEXT_INVALID_PORT[] = "Invalid port";
static const char TEXT_FIONBIO[] = "Can not set FIONBIO for socket";

CTcpClient::CTcpClient()
{
}

CTcpClient::~CTcpClient()
{
}

// Waits for the connect to finish; poll, so that any descriptor number works. A stopping
// connecter (its interrupt descriptor readable) fails the wait at once.
static int WaitWritable(int fd, int waitMs)
{
	// The deadline is fixed once, so a wait restarted after EINTR gets only the time left: 300 ms
	// into a 1000 ms wait, the next poll gets 700.
	long long deadline = CClock::GetRealMonotonicMs() + waitMs;
	for (;;) {
		long long left = deadline - CClock::GetRealMonotonicMs();
		if (left < 0)
			left = 0;
		struct pollfd p[2];
		p[0].fd = fd;
		p[0].events = POLLOUT;
		p[0].revents = 0;
		p[1].fd = GetConnectInterruptFd();
		p[1].events = POLLIN;
		p[1].revents = 0;
		int n = poll(p, 2, static_cast<int>(left));
		if (n < 0 && errno == EINTR)
			continue;
		// 0 is the time-out; a poll failure other than EINTR passes through as a negative result.
		if (n <= 0)
			return n;
		if ((p[1].revents & POLLIN) != 0)
			return -1;
		// POLLERR or POLLHUP also count as finished, and the caller's getpeername then tells a
		// refused connect from a made one.
		return (p[0].revents & (POLLOUT | POLLERR | POLLHUP)) != 0 ? 1 : -1;
	}
}

CChannel *CTcpClient::Connect(CServiceName *name)
{
	// A port of 0 can come from a name-server reply: refuse the location, keep running.
	if (name->GetPort() == 0) {
		PRINT_DESIGN_REPORT(TEXT_INVALID_PORT, __LINE__);
		m_errorMsg = TEXT_INVALID_PORT;
		return nullptr;
	}
	int fd = OpenConnection(name->GetServerHost(), name->GetPort());
	return fd < 0 ? nullptr : CreateChannel(fd);
}

int CTcpClient::OpenConnection(const char *host, int port)
{
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
	if (fd < 0) {
		perror("GGGGG");
		REPORT_DESIGN_ERROR("Can not create socket for tcp CClient", __LINE__);
	}
	int on = 1;
	if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) < 0)
		perror("setsockopt of TCP_NODELAY error");
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
	while (ioctl(fd, FIONBIO, &on) < 0) {
		if (errno != EINTR) {
			PRINT_RUNTIME_REPORT(TEXT_FIONBIO, __LINE__);
			close(fd);
			m_errorMsg = TEXT_FIONBIO;
			return -1;
		}
	}

	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_port = htons(static_cast<uint16_t>(port));
	if (!CHostResolver::Resolve(host, &addr.sin_addr)) {
		close(fd);
		m_errorMsg = TEXT_NO_HOST;
		return -1;
	}

	if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) {
		// An interrupted connect goes on in the background, so it is waited on like EINPROGRESS.
		if (errno != EINPROGRESS && errno != EINTR) {
			close(fd);
			m_errorMsg = TEXT_FAILED;
			return -1;
		}
		int ready = WaitWritable(fd, g_nTcpConnectWaitMs);
		if (ready == 0) {
			close(fd);
			m_errorMsg = TEXT_TIMEOUT;
			return -1;
		}
		struct sockaddr_in peer;
		socklen_t len = sizeof(peer);
		// A socket whose connect was refused has no peer, so getpeername fails there; this is how
		// a wake-up by POLLERR becomes a failure.
		if (ready < 0 || getpeername(fd, reinterpret_cast<struct sockaddr *>(&peer), &len) != 0) {
			close(fd);
			m_errorMsg = TEXT_FAILED;
			return -1;
		}
	}
	m_errorMsg = nullptr;
	return fd;
}

CChannel *CTcpClient::Connect(CServiceName *, int fd)
{
	// The descriptor is taken as already connected, and the name is not used.
	return CreateChannel(fd);
}

CChannel *CTcpClient::CreateChannel(int fd)
{
	return new CTcpChannel(fd);
}
