/*
 * Runs the receiving side of peer-to-peer UDP. The constructor binds one non-blocking socket.
 * Accept peeks at the sender of the next datagram and, for a sender not yet in the registered set,
 * makes a channel over the same descriptor. registerClient and removeClient keep that set of
 * "address:port" keys under the lock, and each channel is given the server so it can be removed
 * again. Accept reads nothing itself, so the datagram is left for the channel.
 */
#include "ptopudpnetwork/PTOPUdpServer.h"

#include <arpa/inet.h>
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "network/ServiceName.h"
#include "ptopudpnetwork/PTOPUdpChannel.h"
#include "utility/Errors.h"

// 1 MiB is asked for both socket buffers; the results are not checked, so the kernel's own limit
// may apply.
static const int SOCKET_BUFFER_SIZE = 1048576;

CPTOPUdpServer::CPTOPUdpServer(CServiceName *name) : CServerBase(name), m_fd(-1)
{
	m_fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (m_fd < 0)
		REPORT_RUNTIME_ERROR("Can not create socket for peer-to-peer udp CServer", 13);
	int on = 1;
	setsockopt(m_fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
	sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_port = htons(static_cast<uint16_t>(name->GetPort()));
	addr.sin_addr.s_addr = htonl(INADDR_ANY);
	const char *host = name->GetServerHost();
	if (host[0] >= '0' && host[0] <= '9')
		inet_pton(AF_INET, host, &addr.sin_addr);
	if (bind(m_fd, reinterpret_cast<sockaddr *>(&addr), sizeof(addr)) != 0)
		REPORT_RUNTIME_ERROR("Can not bind port for peer-to-peer udp CServer", 22);
	// Retried while interrupted; any other failure is reported.
	while (ioctl(m_fd, FIONBIO, &on) < 0) {
		if (errno != EINTR)
			REPORT_RUNTIME_ERROR("Can not set FIONBIO for socket", 44);
	}
	int size = SOCKET_BUFFER_SIZE;
	setsockopt(m_fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof(size));
	setsockopt(m_fd, SOL_SOCKET, SO_SNDBUF, &size, sizeof(size));
}

CPTOPUdpServer::~CPTOPUdpServer()
{
	if (m_fd >= 0)
		close(m_fd);
}

CChannel *CPTOPUdpServer::Accept(int)
{
	// Only the sender is wanted; the datagram stays for the channel made for it.
	char scratch[50];
	sockaddr_in from;
	memset(&from, 0, sizeof(from));
	socklen_t len = sizeof(from);
	recvfrom(m_fd, scratch, sizeof(scratch), MSG_PEEK, reinterpret_cast<sockaddr *>(&from), &len);
	if (!registerClient(from))
		return nullptr;
	return CreateChannel(m_fd, from);
}

static void MakeKey(const sockaddr_in &address, char *quad, char *key, size_t keySize)
{
	inet_ntop(AF_INET, &address.sin_addr, quad, INET_ADDRSTRLEN);
	snprintf(key, keySize, "%s:%d", quad, ntohs(address.sin_port));
}

bool CPTOPUdpServer::registerClient(const sockaddr_in &address)
{
	char quad[INET_ADDRSTRLEN];
	char key[INET_ADDRSTRLEN + 8];
	MakeKey(address, quad, key, sizeof(key));
	if (strcmp(quad, "0.0.0.0") == 0)
		return false;
	bool added;
	{
		// Only the insert is under the lock; the message is printed after the lock is released.
		CLockGuard guard(m_lock);
		added = m_clients.insert(key).second;
	}
	if (added) {
		printf("create peer-to-peer channel ok %s\n", key);
		fflush(stdout);
	}
	return added;
}

void CPTOPUdpServer::removeClient(const sockaddr_in &address)
{
	char quad[INET_ADDRSTRLEN];
	char key[INET_ADDRSTRLEN + 8];
	MakeKey(address, quad, key, sizeof(key));
	bool removed;
	{
		CLockGuard guard(m_lock);
		removed = m_clients.erase(key) != 0;
	}
	if (removed) {
		printf("remove peer-to-peer channel ok %s\n", key);
		fflush(stdout);
	}
}

CChannel *CPTOPUdpServer::CreateChannel(int fd, const sockaddr_in &address)
{
	return new CPTOPUdpChannel(fd, address, this);
}

int CPTOPUdpServer::GetLocalPort()
{
	sockaddr_in addr;
	socklen_t len = sizeof(addr);
	if (getsockname(m_fd, reinterpret_cast<sockaddr *>(&addr), &len) != 0)
		return 0;
	return ntohs(addr.sin_port);
}
