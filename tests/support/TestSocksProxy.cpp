/*
 * Serve reads the first byte and hands the connection to the SOCKS 4/4a or SOCKS 5 handler by
 * version; any other byte just closes it. Each handler reads its exchange with two-second reads
 * and stores the bytes through Record, then connects on with ConnectTo and answers success or
 * failure. On success it relays until either side closes or the server stops. Record and Requests
 * share m_lock across connection threads.
 */
#include "support/TestSocksProxy.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/LoopbackPeers.h"

namespace {

// Reads exactly n bytes within a short deadline.
bool ReadExact(int fd, size_t n, std::string *out)
{
	std::string got = RecvSome(fd, n, 2000);
	out->append(got);
	return got.size() == n;
}

// Reads one byte at a time and keeps the terminator. It returns false on a short read or after
// 4096 bytes without a terminator.
bool ReadUntilZero(int fd, std::string *out)
{
	for (size_t i = 0; i < 4096; i++) {
		std::string c;
		if (!ReadExact(fd, 1, &c))
			return false;
		out->append(c);
		if (c[0] == '\0')
			return true;
	}
	return false;
}

int ConnectTo(const std::string &host, int port)
{
	in_addr a{};
	if (host == "localhost")
		a.s_addr = htonl(INADDR_LOOPBACK);
	else if (inet_pton(AF_INET, host.c_str(), &a) != 1 || (ntohl(a.s_addr) >> 24) != 127)
		return -1;
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in s{};
	s.sin_family = AF_INET;
	s.sin_addr = a;
	s.sin_port = htons(port);
	if (connect(fd, reinterpret_cast<sockaddr *>(&s), sizeof(s)) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

} // namespace

TestSocksProxy::TestSocksProxy(const std::string &user, const std::string &password)
	: m_user(user), m_password(password)
{
	Start();
}

TestSocksProxy::~TestSocksProxy()
{
	Stop();
}

std::vector<std::string> TestSocksProxy::Requests()
{
	std::lock_guard<std::mutex> g(m_lock);
	return m_requests;
}

void TestSocksProxy::Record(const std::string &bytes)
{
	std::lock_guard<std::mutex> g(m_lock);
	m_requests.push_back(bytes);
}

void TestSocksProxy::Serve(int client)
{
	std::string head;
	if (ReadExact(client, 1, &head)) {
		if (head[0] == 4)
			Serve4(client, head);
		else if (head[0] == 5)
			Serve5(client);
	}
	close(client);
}

bool TestSocksProxy::Serve4(int client, const std::string &head)
{
	std::string request = head;
	// Seven more bytes complete the fixed header (command, port, address), then the user id runs
	// up to its zero byte.
	if (!ReadExact(client, 7, &request) || !ReadUntilZero(client, &request))
		return false;
	const unsigned char *r = reinterpret_cast<const unsigned char *>(request.data());
	// The port is big-endian, so bytes 0x1F, 0x90 give 8080.
	int port = (r[2] << 8) | r[3];
	std::string host;
	// An address of 0.0.0.x with x nonzero marks SOCKS 4a, where a host name follows the user id;
	// the substring leaves out its terminator.
	if (r[4] == 0 && r[5] == 0 && r[6] == 0 && r[7] != 0) {
		size_t mark = request.size();
		if (!ReadUntilZero(client, &request))
			return false;
		host = request.substr(mark, request.size() - mark - 1);
	} else {
		char text[INET_ADDRSTRLEN];
		inet_ntop(AF_INET, r + 4, text, sizeof(text));
		host = text;
	}
	Record(request);
	int target = ConnectTo(host, port);
	unsigned char reply[8] = {0, static_cast<unsigned char>(target >= 0 ? 90 : 91), 0, 0, 0, 0, 0, 0};
	SendAll(client, reply, sizeof(reply));
	if (target < 0)
		return false;
	Relay(client, target);
	close(target);
	return true;
}

bool TestSocksProxy::Serve5(int client)
{
	std::string methods = "\x05";
	// methods holds the version, the count and then the offered methods, so the search from index
	// 2 looks only at the methods.
	if (!ReadExact(client, 1, &methods) || !ReadExact(client, static_cast<unsigned char>(methods[1]), &methods))
		return false;
	Record(methods);
	bool needAuth = !m_user.empty();
	bool offered = methods.find('\x02', 2) != std::string::npos;
	// With no user set, method 0 (no authentication) is chosen. With a user set, method 2 is
	// chosen if offered, otherwise 0xFF, after which the connection closes.
	unsigned char choice = needAuth ? (offered ? 2 : 0xFF) : 0;
	unsigned char answer[2] = {5, choice};
	SendAll(client, answer, 2);
	if (choice == 0xFF)
		return false;
	if (choice == 2) {
		std::string sub;
		// sub builds up version, user length, user, password length and password. At this point
		// the user is everything after the first two bytes, and later the password is the last
		// plen bytes.
		if (!ReadExact(client, 2, &sub) || !ReadExact(client, static_cast<unsigned char>(sub[1]), &sub))
			return false;
		std::string user = sub.substr(2);
		if (!ReadExact(client, 1, &sub))
			return false;
		size_t plen = static_cast<unsigned char>(sub.back());
		if (!ReadExact(client, plen, &sub))
			return false;
		Record(sub);
		std::string password = sub.substr(sub.size() - plen);
		unsigned char verdict[2] = {1, static_cast<unsigned char>(user == m_user && password == m_password ? 0 : 1)};
		SendAll(client, verdict, 2);
		if (verdict[1] != 0)
			return false;
	}
	std::string request;
	// Only address type 3 (a domain name) is accepted. Its length byte is followed by the name and
	// a two-byte port.
	if (!ReadExact(client, 4, &request) || request[3] != 3 || !ReadExact(client, 1, &request))
		return false;
	size_t len = static_cast<unsigned char>(request[4]);
	if (!ReadExact(client, len + 2, &request))
		return false;
	Record(request);
	std::string host = request.substr(5, len);
	const unsigned char *r = reinterpret_cast<const unsigned char *>(request.data());
	int port = (r[5 + len] << 8) | r[6 + len];
	int target = ConnectTo(host, port);
	// The bound address as a domain name, so that the client must read past the first ten.
	std::string reply = std::string("\x05", 1) + static_cast<char>(target >= 0 ? 0 : 5) +
	                    std::string("\x00\x03\x09", 3) + "bound.lan" + std::string("\x04\x38", 2);
	SendAll(client, reply.data(), reply.size());
	if (target < 0)
		return false;
	Relay(client, target);
	close(target);
	return true;
}

void TestSocksProxy::Relay(int a, int b)
{
	while (!Stopping()) {
		pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
		// A 20 ms poll time-out loops back to check Stopping. A zero or failed read on either
		// side, or a failed forward, ends the relay.
		if (poll(p, 2, 20) <= 0)
			continue;
		for (int i = 0; i < 2; i++) {
			if (p[i].revents == 0)
				continue;
			char buf[8192];
			ssize_t n = recv(p[i].fd, buf, sizeof(buf), 0);
			if (n <= 0 || !SendAll(p[1 - i].fd, buf, n))
				return;
		}
	}
}
