#include "socksnetwork/SocksClient.h"

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include "network/ReportLine.h"
#include "network/ServiceName.h"
#include "socksnetwork/SocksHandshake.h"
#include "tcpnetwork/TcpChannel.h"
#include "tcpnetwork/TcpTestHooks.h"
#include "utility/Errors.h"

static const char TEXT_TIMEOUT[] = "Can not connect to CServer due to timeout";
static const char TEXT_FAILED[] = "Can not connect to CServer";
static const char TEXT_NO_HOST[] = "Can not find host by name";
static const char TEXT_INVALID_PORT[] = "Invalid port";
static const char TEXT_FIONBIO[] = "Can not set FIONBIO for socket";

CSocksClient::CSocksClient()
{
	m_failureText[0] = '\0';
}

CSocksClient::~CSocksClient()
{
}

static long long NowMs()
{
	struct timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<long long>(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// 1 connected, 0 time-out, -1 failed.
static int WaitConnected(int fd, int waitMs)
{
	long long deadline = NowMs() + waitMs;
	for (;;) {
		long long left = deadline - NowMs();
		if (left < 0)
			left = 0;
		struct pollfd p;
		p.fd = fd;
		p.events = POLLOUT;
		p.revents = 0;
		int n = poll(&p, 1, static_cast<int>(left));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return n;
		struct sockaddr_in peer;
		socklen_t len = sizeof(peer);
		return getpeername(fd, reinterpret_cast<struct sockaddr *>(&peer), &len) == 0 ? 1 : -1;
	}
}

CChannel *CSocksClient::Connect(CServiceName *name)
{
	bool proxy = name->GetProxyType()[0] != '\0';
	const char *host = proxy ? name->GetProxyHost() : name->GetServerHost();
	int port = proxy ? name->GetProxyPort() : name->GetPort();
	// The location may come from a name-server reply: refuse it, keep the process.
	if (port == 0) {
		PRINT_RUNTIME_REPORT(TEXT_INVALID_PORT, __LINE__);
		m_errorMsg = TEXT_INVALID_PORT;
		return nullptr;
	}

	int fd = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
	if (fd < 0) {
		perror("GGGGG");
		REPORT_DESIGN_ERROR("Can not create socket for tcp CClient", __LINE__);
	}
	int on = 1;
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
	while (ioctl(fd, FIONBIO, &on) < 0) {
		if (errno != EINTR) {
			PRINT_RUNTIME_REPORT(TEXT_FIONBIO, __LINE__);
			close(fd);
			m_errorMsg = TEXT_FIONBIO;
			return nullptr;
		}
	}

	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_port = htons(static_cast<uint16_t>(port));
	if (!ResolveHost(host, &addr.sin_addr)) {
		close(fd);
		m_errorMsg = TEXT_NO_HOST;
		return nullptr;
	}
	if (connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)) != 0) {
		if (errno != EINPROGRESS && errno != EINTR) {
			close(fd);
			m_errorMsg = TEXT_FAILED;
			return nullptr;
		}
		int ready = WaitConnected(fd, g_nTcpConnectWaitMs);
		if (ready <= 0) {
			close(fd);
			m_errorMsg = ready == 0 ? TEXT_TIMEOUT : TEXT_FAILED;
			return nullptr;
		}
	}
	m_errorMsg = nullptr;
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
