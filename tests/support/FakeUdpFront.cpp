/*
 * Runs a loopback UDP endpoint for tests. The constructor binds the socket and starts Run on its
 * own thread. Run polls in 20 ms slices, answers login datagrams from that same socket, and
 * appends every datagram to m_received under m_mutex. The query methods copy or scan that list
 * under the same mutex. SendTo replies from the bound socket, by default to the last sender that
 * was not a marker. Flush sends a numbered marker to the front from a throwaway socket and waits
 * until Run has recorded it.
 */
#include "support/FakeUdpFront.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/WaitFor.h"

namespace
{

// Compared against the start of each datagram; its length without the terminating NUL is the
// prefix that Run strips before echoing the id.
const char LOGIN_PREFIX[] = "`0x00003000";
// First byte of the markers Flush sends to the front itself.
const char FLUSH_MARK = '\x01';

struct sockaddr_in Loopback(int port)
{
	struct sockaddr_in address;
	memset(&address, 0, sizeof(address));
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<uint16_t>(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	return address;
}

} // namespace

// When socket or bind fails, m_fd stays -1 and no thread starts, so IsOpen is false and SendTo
// returns false.
CFakeUdpFront::CFakeUdpFront(int port) : m_fd(-1), m_port(port), m_answerLogin(true), m_stop(false), m_nFlushes(0)
{
	int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	struct sockaddr_in address = Loopback(port);
	if (fd >= 0 && bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address)) == 0) {
		m_fd = fd;
		m_thread = std::thread([this] { Run(); });
	} else if (fd >= 0) {
		close(fd);
	}
}

CFakeUdpFront::~CFakeUdpFront()
{
	// Run sees the stop flag within one 20 ms poll; joining before close keeps the thread from
	// polling a closed descriptor.
	m_stop = true;
	if (m_thread.joinable())
		m_thread.join();
	if (m_fd >= 0)
		close(m_fd);
}

std::string CFakeUdpFront::GetLocation() const
{
	return "udpp://127.0.0.1:" + std::to_string(m_port);
}

std::string CFakeUdpFront::LoginBytes(int sessionId)
{
	return std::string(LOGIN_PREFIX) + std::to_string(sessionId) + "~";
}

std::string CFakeUdpFront::LoginAnswerBytes(int sessionId)
{
	return "`0x00003001" + std::to_string(sessionId) + "~";
}

void CFakeUdpFront::Run()
{
	char buffer[4096];
	while (!m_stop) {
		struct pollfd waiting = {m_fd, POLLIN, 0};
		// The short timeout lets the loop check m_stop; a timeout or a poll error just loops
		// again.
		if (poll(&waiting, 1, 20) <= 0)
			continue;
		struct sockaddr_in sender;
		socklen_t length = sizeof(sender);
		ssize_t n = recvfrom(m_fd, buffer, sizeof(buffer), 0, reinterpret_cast<struct sockaddr *>(&sender), &length);
		if (n < 0)
			continue;
		TUdpDatagram datagram{std::string(buffer, static_cast<size_t>(n)), ntohs(sender.sin_port),
		                      std::chrono::steady_clock::now()};
		// Answered before it is recorded: a test that sees the login has its answer queued.
		const size_t prefix = sizeof(LOGIN_PREFIX) - 1;
		// Only datagrams that start with the prefix and end in '~' are answered, echoing the id
		// between them: "`0x000030007~" gets "`0x000030017~", sent to the sender's port.
		if (m_answerLogin && datagram.bytes.compare(0, prefix, LOGIN_PREFIX) == 0 && datagram.bytes.back() == '~') {
			std::string answer =
				"`0x00003001" + datagram.bytes.substr(prefix, datagram.bytes.size() - prefix - 1) + "~";
			SendTo(answer, datagram.senderPort);
		}
		std::lock_guard<std::mutex> guard(m_mutex);
		m_received.push_back(datagram);
	}
}

std::vector<TUdpDatagram> CFakeUdpFront::Received()
{
	std::lock_guard<std::mutex> guard(m_mutex);
	return m_received;
}

int CFakeUdpFront::Count(const std::string &bytes)
{
	std::lock_guard<std::mutex> guard(m_mutex);
	int count = 0;
	for (const TUdpDatagram &datagram : m_received)
		if (datagram.bytes == bytes)
			count++;
	return count;
}

bool CFakeUdpFront::FindFirst(const std::string &bytes, TUdpDatagram *found)
{
	std::lock_guard<std::mutex> guard(m_mutex);
	for (const TUdpDatagram &datagram : m_received) {
		if (datagram.bytes == bytes) {
			*found = datagram;
			return true;
		}
	}
	return false;
}

int CFakeUdpFront::LastSenderPort()
{
	std::lock_guard<std::mutex> guard(m_mutex);
	// The flush markers come from a socket of the front's own.
	for (auto it = m_received.rbegin(); it != m_received.rend(); ++it)
		if (it->bytes.empty() || it->bytes[0] != FLUSH_MARK)
			return it->senderPort;
	// 0 when nothing has arrived or every datagram so far is a flush marker; SendTo then has no
	// destination.
	return 0;
}

bool CFakeUdpFront::SendTo(const std::string &bytes, int port)
{
	// Port 0 is resolved at call time, so the reply goes to whichever client spoke last; a short
	// send counts as failure.
	if (port == 0)
		port = LastSenderPort();
	if (m_fd < 0 || port == 0)
		return false;
	struct sockaddr_in address = Loopback(port);
	return sendto(m_fd, bytes.data(), bytes.size(), 0, reinterpret_cast<struct sockaddr *>(&address),
		      sizeof(address)) == static_cast<ssize_t>(bytes.size());
}

bool CFakeUdpFront::Flush(int timeoutMs)
{
	std::string marker;
	{
		std::lock_guard<std::mutex> guard(m_mutex);
		// The counter, bumped under the mutex, makes each marker distinct (the third is 0x01 then
		// "flush3"), so Count matches exactly this one.
		marker = std::string(1, FLUSH_MARK) + "flush" + std::to_string(++m_nFlushes);
	}
	int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (fd < 0)
		return false;
	struct sockaddr_in address = Loopback(m_port);
	sendto(fd, marker.data(), marker.size(), 0, reinterpret_cast<struct sockaddr *>(&address), sizeof(address));
	close(fd);
	// Run reads the socket's queue one datagram at a time, so by the time it records this marker
	// it has recorded whatever was queued before it.
	return WaitFor([&] { return Count(marker) == 1; }, timeoutMs);
}
