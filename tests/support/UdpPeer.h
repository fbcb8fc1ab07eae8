// A plain loopback datagram socket driven by the test: the far end of a channel (the feed,
// or a stranger sending from another port).
#ifndef ORVEX_TESTS_SUPPORT_UDPPEER_H
#define ORVEX_TESTS_SUPPORT_UDPPEER_H

#include <netinet/in.h>

#include <string>

class CUdpPeer
{
public:
	CUdpPeer();
	~CUdpPeer();
	CUdpPeer(const CUdpPeer &) = delete;
	CUdpPeer &operator=(const CUdpPeer &) = delete;

	int Port() const { return m_port; }
	std::string Location() const; // "udpp://127.0.0.1:<port>"
	void SendTo(int port, const std::string &bytes);
	// Waits up to waitMs for one datagram; false when none came. The sender's port is
	// kept for Reply.
	bool Receive(std::string *bytes, int waitMs = 2000);
	void Reply(const std::string &bytes) { SendTo(m_lastSender, bytes); }
	int LastSender() const { return m_lastSender; }

private:
	int m_fd;
	int m_port;
	int m_lastSender;
};

// Local port of a socket, 0 when it has none yet.
int LocalPort(int fd);
// True when the descriptor has input waiting within waitMs.
bool IsReadable(int fd, int waitMs = 0);

#endif
