// A multicast sender for the tests: a datagram socket bound to SourceIP:GroupPort (the
// exact sender the receiver accepts), sending to the group through a chosen interface with
// loop-back on. Also a probe telling whether this kernel delivers multicast on lo at all.
// Test thread only; the destructor closes the socket.
#ifndef ORVEX_TESTS_SUPPORT_MULTICASTSENDER_H
#define ORVEX_TESTS_SUPPORT_MULTICASTSENDER_H

#include <string>

class CMulticastSender
{
public:
	// port 0 takes a free one (then the group port is GetPort()).
	CMulticastSender(const std::string &sourceIp, int port, const std::string &groupIp,
			 const std::string &interfaceIp);
	~CMulticastSender();
	CMulticastSender(const CMulticastSender &) = delete;
	CMulticastSender &operator=(const CMulticastSender &) = delete;

	bool IsOpen() const { return m_fd >= 0; }
	int GetPort() const { return m_port; }
	const std::string &GetGroup() const { return m_group; }
	// To the group at the sender's own port (or another port).
	bool Send(const std::string &bytes, int port = 0);

	// A group address of 239.0.0.0/8 that parallel tests are unlikely to share.
	static std::string RandomGroup();
	// Joins a random group on 127.0.0.1 and sends to it from 127.0.0.1; false, with the
	// reason, when nothing arrives.
	static bool ProbeLoopback(std::string *why);

private:
	int m_fd;
	int m_port;
	std::string m_group;
};

#endif
