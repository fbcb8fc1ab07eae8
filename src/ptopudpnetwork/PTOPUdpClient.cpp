#include "ptopudpnetwork/PTOPUdpClient.h"

#include <errno.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "network/HostResolver.h"
#include "network/ReportLine.h"
#include "network/ServiceName.h"
#include "ptopudpnetwork/PTOPUdpChannel.h"
#include "utility/Errors.h"

static const char TEXT_INVALID_PORT[] = "Invalid port";
static const char TEXT_NO_HOST[] = "Can not find host by name";
static const int SOCKET_BUFFER_SIZE = 1048576;

CPTOPUdpClient::CPTOPUdpClient() : m_fd(-1)
{
}

CPTOPUdpClient::~CPTOPUdpClient()
{
}

CChannel *CPTOPUdpClient::Connect(CServiceName *name)
{
	// Locations may come from a name-server reply: a bad one is refused, never fatal.
	if (name->GetPort() == 0) {
		PRINT_DESIGN_REPORT(TEXT_INVALID_PORT, 32);
		m_errorMsg = TEXT_INVALID_PORT;
		return nullptr;
	}
	sockaddr_in peer;
	memset(&peer, 0, sizeof(peer));
	peer.sin_family = AF_INET;
	peer.sin_port = htons(static_cast<uint16_t>(name->GetPort()));
	// Resolved before the socket exists, so that a failed lookup (retried every second
	// by the connecter) cannot leak descriptors. A malformed dotted host is refused
	// rather than read as 255.255.255.255, which would broadcast.
	if (!CHostResolver::Resolve(name->GetServerHost(), &peer.sin_addr)) {
		m_errorMsg = TEXT_NO_HOST;
		return nullptr;
	}

	// No SO_REUSEADDR: the system picks the local port at the first send, and it may give
	// a port already held by another such socket (of this process or another), which would
	// then receive this channel's datagrams.
	m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	int on = 1;
	while (m_fd < 0 || ioctl(m_fd, FIONBIO, &on) < 0) {
		if (m_fd < 0 || errno != EINTR)
			REPORT_RUNTIME_ERROR("Can not set FIONBIO for socket", 78);
	}
	int size = SOCKET_BUFFER_SIZE;
	setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
	setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
	m_errorMsg = nullptr;
	return CreateChannel(peer);
}

CChannel *CPTOPUdpClient::CreateChannel(const sockaddr_in &address)
{
	return new CPTOPUdpChannel(m_fd, address, nullptr);
}
