/*
 * Provides loopback peers for transport tests. EchoServer runs a poll loop on its own thread: it
 * accepts on its listener and sends each connection's bytes back until the peer closes. The free
 * functions connect, send all, and receive up to n bytes, each with time limits.
 * EchoThroughChannel drives a CChannel against such an echo peer until the text has come back.
 */
#include "support/LoopbackPeers.h"

#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>

#include "network/Channel.h"

// m_thread is declared after m_listener and m_stop, so both exist before Run starts on the new
// thread.
EchoServer::EchoServer() : m_thread([this] { Run(); })
{
}

EchoServer::~EchoServer()
{
	m_stop = true;
	m_thread.join();
}

void EchoServer::Run()
{
	std::vector<int> peers;
	while (!m_stop) {
		std::vector<pollfd> fds;
		fds.push_back({m_listener.fd, POLLIN, 0});
		for (int p : peers)
			fds.push_back({p, POLLIN, 0});
		// The 20 ms timeout bounds how long the loop takes to notice m_stop after the destructor
		// sets it.
		if (poll(fds.data(), fds.size(), 20) <= 0)
			continue;
		if (fds[0].revents & POLLIN) {
			int c = accept4(m_listener.fd, nullptr, nullptr, SOCK_CLOEXEC);
			if (c >= 0)
				peers.push_back(c);
		}
		for (size_t i = 1; i < fds.size(); i++) {
			if (fds[i].revents == 0)
				continue;
			char buf[4096];
			ssize_t n = recv(fds[i].fd, buf, sizeof(buf), 0);
			// Zero from recv means the peer closed, and an echo that fails or stalls past
			// SendAll's wait also drops the connection.
			if (n <= 0 || !SendAll(fds[i].fd, buf, n)) {
				close(fds[i].fd);
				peers.erase(std::find(peers.begin(), peers.end(), fds[i].fd));
			}
		}
	}
	for (int p : peers)
		close(p);
}

int ConnectLoopback(int port)
{
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	a.sin_port = htons(port);
	if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

bool SendAll(int fd, const void *data, size_t length)
{
	const char *p = static_cast<const char *>(data);
	while (length > 0) {
		ssize_t n = send(fd, p, length, MSG_NOSIGNAL | MSG_DONTWAIT);
		// MSG_DONTWAIT turns a full send buffer into EAGAIN; poll then waits up to 3 s for room,
		// and a longer stall returns false.
		if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
			pollfd w{fd, POLLOUT, 0};
			if (poll(&w, 1, 3000) <= 0)
				return false;
			continue;
		}
		if (n <= 0)
			return false;
		p += n;
		length -= n;
	}
	return true;
}

std::string RecvSome(int fd, size_t n, int waitMs)
{
	std::string out;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
	while (out.size() < n) {
		// The remaining time is recomputed each round, so a run of partial reads never stretches
		// the overall wait past waitMs.
		int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
		                                deadline - std::chrono::steady_clock::now())
		                                .count());
		if (left <= 0)
			break;
		pollfd p{fd, POLLIN, 0};
		if (poll(&p, 1, left) <= 0)
			break;
		char buf[4096];
		// It never asks for more than n minus what has arrived, so bytes beyond the first n stay
		// queued for a later call.
		size_t want = n - out.size() < sizeof(buf) ? n - out.size() : sizeof(buf);
		ssize_t r = recv(fd, buf, want, MSG_DONTWAIT);
		if (r < 0 && (errno == EAGAIN || errno == EINTR))
			continue;
		if (r <= 0)
			break;
		out.append(buf, r);
	}
	return out;
}

std::string EchoThroughChannel(CChannel *channel, const std::string &text, int waitMs)
{
	std::string copy = text;
	size_t sent = 0;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
	std::string back;
	// The loop stops once as many bytes came back as were sent, at the deadline, or when Write or
	// Read returns a negative value; a short result does not say which.
	while (std::chrono::steady_clock::now() < deadline && back.size() < text.size()) {
		if (sent < copy.size()) {
			int n = channel->Write(static_cast<int>(copy.size() - sent), &copy[sent]);
			if (n < 0)
				break;
			sent += n;
		}
		pollfd p{channel->GetSelectId(), POLLIN, 0};
		// The poll result is ignored and Read runs regardless, so a Read of 0 simply appends
		// nothing and the loop goes on.
		poll(&p, 1, 10);
		char buf[4096];
		int n = channel->Read(sizeof(buf), buf);
		if (n < 0)
			break;
		back.append(buf, n);
	}
	return back;
}
