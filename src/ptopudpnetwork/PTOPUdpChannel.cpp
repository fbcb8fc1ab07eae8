#include "ptopudpnetwork/PTOPUdpChannel.h"

#include <arpa/inet.h>
#include <errno.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "ptopudpnetwork/PTOPUdpServer.h"
#include "utility/Errors.h"

// Stray datagrams a client channel discards in one read before it yields to the reactor.
static const int MAX_DROPPED_PER_READ = 64;

CPTOPUdpChannel::CPTOPUdpChannel(int fd, const sockaddr_in &peer, CPTOPUdpServer *server)
	: CChannel(CHANNEL_TYPE_PTOPUDP, fd), m_peer(peer), m_server(server)
{
	m_remoteName[0] = '\0';
	int on = 1;
	if (setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) != 0)
		REPORT_RUNTIME_ERROR("Can not setsockopt\n", 19);
}

CPTOPUdpChannel::~CPTOPUdpChannel()
{
	if (m_server != nullptr)
		m_server->removeClient(m_peer);
	else if (IsConnected())
		close(m_id); // deleted without Disconnect: the socket is still ours
}

const char *CPTOPUdpChannel::GetRemoteName()
{
	sockaddr_in addr;
	socklen_t len = sizeof(addr);
	m_remoteName[0] = '\0';
	if (getpeername(m_id, reinterpret_cast<sockaddr *>(&addr), &len) == 0)
		inet_ntop(AF_INET, &addr.sin_addr, m_remoteName, sizeof(m_remoteName));
	return m_remoteName;
}

bool CPTOPUdpChannel::IsPeer(const sockaddr_in &from) const
{
	return from.sin_family == m_peer.sin_family && from.sin_port == m_peer.sin_port &&
	       from.sin_addr.s_addr == m_peer.sin_addr.s_addr;
}

int CPTOPUdpChannel::ReadImp(int size, char *buffer)
{
	return m_server != nullptr ? ReadShared(size, buffer) : ReadOwn(size, buffer);
}

// Nothing else reads a client socket, so one receive takes the datagram and tells whose it
// is: a stranger's is dropped there, since left at the head it would hide the peer's behind
// it and keep the socket readable for ever.
int CPTOPUdpChannel::ReadOwn(int size, char *buffer)
{
	for (int dropped = 0; dropped < MAX_DROPPED_PER_READ; dropped++) {
		sockaddr_in from;
		memset(&from, 0, sizeof(from));
		socklen_t len = sizeof(from);
		ssize_t n = recvfrom(m_id, buffer, size, 0, reinterpret_cast<sockaddr *>(&from), &len);
		if (n < 0)
			return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
		if (IsPeer(from))
			return n == 0 ? -1 : static_cast<int>(n); // an empty datagram of the peer ends the channel
	}
	return 0;
}

// On a server's socket a datagram of another sender belongs to its channel or to Accept:
// look before taking it.
int CPTOPUdpChannel::ReadShared(int size, char *buffer)
{
	sockaddr_in from;
	memset(&from, 0, sizeof(from));
	socklen_t len = sizeof(from);
	ssize_t n = recvfrom(m_id, buffer, size, MSG_PEEK, reinterpret_cast<sockaddr *>(&from), &len);
	if (n < 0)
		return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
	if (!IsPeer(from))
		return 0;
	n = recv(m_id, buffer, size, 0);
	if (n == 0)
		return -1; // an empty datagram of the peer ends the channel
	if (n < 0)
		return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
	return static_cast<int>(n);
}

int CPTOPUdpChannel::WriteImp(int length, char *data)
{
	// An empty datagram would read as a lost connection at the peer: never send one.
	if (length <= 0)
		return -1;
	ssize_t n = sendto(m_id, data, length, 0, reinterpret_cast<const sockaddr *>(&m_peer), sizeof(m_peer));
	if (n == 0)
		return -1;
	if (n < 0)
		return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
	return static_cast<int>(n);
}

bool CPTOPUdpChannel::AvailableImp()
{
	return true;
}

bool CPTOPUdpChannel::CheckConnectionImp()
{
	return true;
}

bool CPTOPUdpChannel::DisconnectImp()
{
	if (m_server == nullptr)
		close(m_id);
	return false;
}
