// Plain loopback sockets for transport tests: a listener on an ephemeral port, a port that
// refuses connections, a front that never completes a connect, and a connected pair. Everything binds 127.0.0.1.
#ifndef ORVEX_TESTS_LOOPBACKLISTENER_H
#define ORVEX_TESTS_LOOPBACKLISTENER_H

#include <vector>

// Listening socket on 127.0.0.1 and an ephemeral port.
struct LoopbackListener
{
	int fd = -1;
	int port = 0;
	explicit LoopbackListener(int backlog = 16);
	~LoopbackListener();
	// Accepts one connection within waitMs; -1 otherwise.
	int Accept(int waitMs = 2000);
};

// A port that refuses connections until Listen is called: bound, not listening, and kept
// bound so that nothing else takes it.
struct ClosedPort
{
	int fd = -1;
	int port = 0;
	ClosedPort();
	~ClosedPort();
	void Listen();
};

// A front that never completes a connect: its accept queue is full, so new handshakes
// are dropped and the client waits.
struct SilentFront
{
	LoopbackListener listener{0};
	std::vector<int> fillers;
	SilentFront();
	~SilentFront();
};

// Both ends of one TCP connection over loopback. The caller owns and closes both.
struct LoopbackPair
{
	int client = -1;
	int server = -1;
	LoopbackPair();
};

#endif
