#include "support/LoopbackListener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

LoopbackListener::LoopbackListener(int backlog)
{
	fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	int on = 1;
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
	listen(fd, backlog);
	socklen_t len = sizeof(a);
	getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
	port = ntohs(a.sin_port);
}

LoopbackListener::~LoopbackListener()
{
	close(fd);
}

int LoopbackListener::Accept(int waitMs)
{
	pollfd p{fd, POLLIN, 0};
	// A timeout (0) or a poll error both give -1, the same value a failed accept4 returns.
	if (poll(&p, 1, waitMs) <= 0)
		return -1;
	return accept4(fd, nullptr, nullptr, SOCK_CLOEXEC);
}

ClosedPort::ClosedPort()
{
	fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	// It is bound but not listening, so connects are refused while the binding keeps the port
	// number from being handed out again.
	bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
	socklen_t len = sizeof(a);
	getsockname(fd, reinterpret_cast<sockaddr *>(&a), &len);
	port = ntohs(a.sin_port);
}

ClosedPort::~ClosedPort()
{
	close(fd);
}

void ClosedPort::Listen()
{
	listen(fd, 16);
}

LoopbackPair::LoopbackPair()
{
	LoopbackListener listener(1);
	client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	a.sin_port = htons(static_cast<uint16_t>(listener.port));
	// The blocking connect completes into the backlog of one before Accept runs, so no second
	// thread is needed.
	connect(client, reinterpret_cast<sockaddr *>(&a), sizeof(a));
	server = listener.Accept();
}

SilentFront::SilentFront()
{
	for (int i = 0; i < 4; i++) {
		// Non-blocking, so each filler's connect returns at once, whether or not the queue took
		// it.
		int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
		sockaddr_in a{};
		a.sin_family = AF_INET;
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		a.sin_port = htons(static_cast<uint16_t>(listener.port));
		connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a));
		fillers.push_back(fd);
	}
	// Lets the fillers' handshakes fill the queue before a test connects.
	usleep(50000);
}

SilentFront::~SilentFront()
{
	// The body runs before the listener member is destroyed, so the fillers close first.
	for (int fd : fillers)
		close(fd);
}
