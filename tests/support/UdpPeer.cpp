#include "support/UdpPeer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

CUdpPeer::CUdpPeer() : m_fd(-1), m_port(0), m_lastSender(0)
{
	m_fd = socket(AF_INET, SOCK_DGRAM, 0);
	sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// The port is left at zero so the kernel chooses one; LocalPort reads it back.
	bind(m_fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
	m_port = LocalPort(m_fd);
}

CUdpPeer::~CUdpPeer()
{
	close(m_fd);
}

std::string CUdpPeer::Location() const
{
	return "udpp://127.0.0.1:" + std::to_string(m_port);
}

void CUdpPeer::SendTo(int port, const std::string &bytes)
{
	sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	a.sin_port = htons(static_cast<uint16_t>(port));
	sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof(a));
}

bool CUdpPeer::Receive(std::string *bytes, int waitMs)
{
	if (!IsReadable(m_fd, waitMs))
		return false;
	// The buffer is large enough for any UDP datagram, so none is cut short.
	char buf[65536];
	sockaddr_in from;
	socklen_t len = sizeof(from);
	ssize_t n = recvfrom(m_fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&from), &len);
	if (n < 0)
		return false;
	m_lastSender = ntohs(from.sin_port);
	bytes->assign(buf, static_cast<size_t>(n));
	return true;
}

int LocalPort(int fd)
{
	sockaddr_in a;
	socklen_t len = sizeof(a);
	if (getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len) != 0)
		return 0;
	return ntohs(a.sin_port);
}

bool IsReadable(int fd, int waitMs)
{
	pollfd p;
	p.fd = fd;
	p.events = POLLIN;
	p.revents = 0;
	// A wait of 0 only checks without blocking. Error flags without POLLIN count as not readable.
	return poll(&p, 1, waitMs) == 1 && (p.revents & POLLIN) != 0;
}
