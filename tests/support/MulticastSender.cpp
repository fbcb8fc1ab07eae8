#include "support/MulticastSender.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>

namespace
{

struct sockaddr_in Address(const std::string &ip, int port)
{
	struct sockaddr_in address;
	memset(&address, 0, sizeof(address));
	address.sin_family = AF_INET;
	// The port goes out in network byte order.
	address.sin_port = htons(static_cast<uint16_t>(port));
	address.sin_addr.s_addr = inet_addr(ip.c_str());
	return address;
}

} // namespace

CMulticastSender::CMulticastSender(const std::string &sourceIp, int port, const std::string &groupIp,
				   const std::string &interfaceIp)
	: m_fd(-1), m_port(0), m_group(groupIp)
{
	int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return;
	struct sockaddr_in source = Address(sourceIp, port);
	struct in_addr outgoing;
	outgoing.s_addr = inet_addr(interfaceIp.c_str());
	// Loop-back lets a member on this same host, such as the receiver in ProbeLoopback, get what
	// this socket sends.
	unsigned char loop = 1;
	socklen_t length = sizeof(source);
	// A failure at any step closes the socket and leaves m_fd at -1, so IsOpen reports false.
	// getsockname runs last so that a request for port 0 learns the port the kernel chose.
	if (bind(fd, reinterpret_cast<struct sockaddr *>(&source), sizeof(source)) != 0 ||
	    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_IF, &outgoing, sizeof(outgoing)) != 0 ||
	    setsockopt(fd, IPPROTO_IP, IP_MULTICAST_LOOP, &loop, sizeof(loop)) != 0 ||
	    getsockname(fd, reinterpret_cast<struct sockaddr *>(&source), &length) != 0) {
		close(fd);
		return;
	}
	m_fd = fd;
	m_port = ntohs(source.sin_port);
}

CMulticastSender::~CMulticastSender()
{
	if (m_fd >= 0)
		close(m_fd);
}

bool CMulticastSender::Send(const std::string &bytes, int port)
{
	if (m_fd < 0)
		return false;
	// Port 0 means the sender's own port: a sender bound to 30001 sends to the group at 30001
	// unless a caller names another port.
	struct sockaddr_in group = Address(m_group, port != 0 ? port : m_port);
	// True only when the whole datagram went out in one call.
	return sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<struct sockaddr *>(&group),
		      sizeof(group)) == static_cast<ssize_t>(bytes.size());
}

std::string CMulticastSender::RandomGroup()
{
	std::random_device seed;
	std::mt19937 random(seed());
	// Each of the last three octets is drawn from 1 to 254, so none is 0 or 255.
	std::uniform_int_distribution<int> part(1, 254);
	return "239." + std::to_string(part(random)) + "." + std::to_string(part(random)) + "." +
	       std::to_string(part(random));
}

bool CMulticastSender::ProbeLoopback(std::string *why)
{
	CMulticastSender sender("127.0.0.1", 0, RandomGroup(), "127.0.0.1");
	if (!sender.IsOpen()) {
		*why = "no multicast sender on 127.0.0.1";
		return false;
	}
	int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	struct sockaddr_in group = Address(sender.GetGroup(), sender.GetPort());
	struct ip_mreq membership;
	membership.imr_multiaddr.s_addr = inet_addr(sender.GetGroup().c_str());
	membership.imr_interface.s_addr = htonl(INADDR_LOOPBACK);
	bool heard = false;
	// The receiver binds to the group address at the sender's port, so only datagrams for that
	// group and port reach it before it joins on the loopback interface.
	if (fd >= 0 && bind(fd, reinterpret_cast<struct sockaddr *>(&group), sizeof(group)) == 0 &&
	    setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) == 0 &&
	    sender.Send("probe")) {
		struct pollfd waiting = {fd, POLLIN, 0};
		// Waits at most two seconds; poll returns 1 only when the single descriptor has data to
		// read.
		heard = poll(&waiting, 1, 2000) == 1;
	}
	if (fd >= 0)
		close(fd);
	if (!heard)
		*why = "this kernel does not deliver multicast on lo to a member joined on 127.0.0.1";
	return heard;
}
