// Small loopback peers for the transport tests: a listening socket, a byte echo server on
// its own thread, and helpers to move bytes with a deadline. Everything binds 127.0.0.1.
#ifndef ORVEX_TESTS_SUPPORT_LOOPBACKPEERS_H
#define ORVEX_TESTS_SUPPORT_LOOPBACKPEERS_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"

class CChannel;

// Echoes every byte back on each accepted connection until the peer closes.
class EchoServer
{
public:
	EchoServer();
	~EchoServer();
	int Port() const { return m_listener.port; }

private:
	void Run();
	LoopbackListener m_listener;
	std::atomic<bool> m_stop{false};
	std::thread m_thread;
};

// A blocking TCP connect to 127.0.0.1:port; -1 on failure.
int ConnectLoopback(int port);
// Sends all bytes (blocking with a deadline); false on failure.
bool SendAll(int fd, const void *data, size_t length);
// Reads until n bytes arrived or waitMs passed.
std::string RecvSome(int fd, size_t n, int waitMs);
// Writes text over the channel and reads it back from an echoing peer.
std::string EchoThroughChannel(CChannel *channel, const std::string &text, int waitMs = 3000);

#endif
