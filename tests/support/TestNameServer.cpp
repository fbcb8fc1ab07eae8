/*
 * Each accepted loopback connection is served on a server thread. Serve records the request, waits
 * while HoldAnswer is set, then sends a copy of the reply pieces and keeps the connection open
 * until the client closes it or the server stops. SetReply and Requests share m_lock with Serve;
 * the constructor starts listening and the destructor stops it.
 */
#include "support/TestNameServer.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/LoopbackPeers.h"

TestNameServer::TestNameServer(std::vector<NsPiece> reply, size_t requestSize)
	: m_reply(std::move(reply)), m_requestSize(requestSize)
{
	Start();
}

TestNameServer::~TestNameServer()
{
	Stop();
}

std::vector<std::string> TestNameServer::Requests()
{
	std::lock_guard<std::mutex> g(m_lock);
	return m_requests;
}

void TestNameServer::SetReply(std::vector<NsPiece> reply)
{
	std::lock_guard<std::mutex> g(m_lock);
	m_reply = std::move(reply);
}

// Each front adds four address bytes and two port bytes, so port 8080 (0x1F90) goes out as 0x90
// then 0x1F. An address that does not parse is sent as four zero bytes.
std::string TestNameServer::Reply(int kind, int count, const std::vector<std::pair<std::string, int>> &fronts)
{
	std::string out;
	out.push_back(static_cast<char>(kind));
	out.push_back(static_cast<char>(count));
	for (const auto &f : fronts) {
		in_addr a{};
		inet_pton(AF_INET, f.first.c_str(), &a);
		out.append(reinterpret_cast<const char *>(&a), 4);
		out.push_back(static_cast<char>(f.second & 0xFF));
		out.push_back(static_cast<char>((f.second >> 8) & 0xFF));
	}
	return out;
}

void TestNameServer::Serve(int fd)
{
	// A requestSize of 0 skips reading and records an empty request.
	std::string request = m_requestSize > 0 ? RecvSome(fd, m_requestSize, 200) : std::string();
	{
		std::lock_guard<std::mutex> g(m_lock);
		m_requests.push_back(request);
	}
	while (m_holdAnswer && !Stopping())
		usleep(5000);
	std::vector<NsPiece> reply;
	{
		std::lock_guard<std::mutex> g(m_lock);
		// The reply is copied so that a SetReply during sending cannot change this connection's
		// answer. A piece with no bytes acts only as a delay.
		reply = m_reply;
	}
	for (const NsPiece &piece : reply) {
		for (int waited = 0; waited < piece.delayMs && !Stopping(); waited += 5)
			usleep(5000);
		if (!piece.bytes.empty())
			SendAll(fd, piece.bytes.data(), piece.bytes.size());
	}
	// Open until the client has closed its end.
	while (!Stopping()) {
		pollfd p{fd, POLLIN, 0};
		if (poll(&p, 1, 20) > 0) {
			char buf[256];
			if (recv(fd, buf, sizeof(buf), 0) <= 0)
				break;
		}
	}
	close(fd);
}
