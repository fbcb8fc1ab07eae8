#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/FactoryHarness.h"
#include "support/LoopbackPeers.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestNameServer.h"
#include "support/TestSocksProxy.h"
#include "support/TestTlsServer.h"
#include "support/LoopbackListener.h"

// A program that starts another one must not hand it its front connections: every socket the
// library opens for one is created close-on-exec.

namespace {

// The descriptors of this process that are sockets connected to 127.0.0.1:port. The library
// holds the client ends; the test servers' ends are connected to ephemeral ports.
std::vector<int> SocketsConnectedTo(int port)
{
	std::vector<int> found;
	DIR *dir = opendir("/proc/self/fd");
	if (dir == nullptr)
		return found;
	while (struct dirent *entry = readdir(dir)) {
		int fd = atoi(entry->d_name);
		if (entry->d_name[0] == '.' || fd == dirfd(dir))
			continue;
		char target[64];
		std::string link = std::string("/proc/self/fd/") + entry->d_name;
		ssize_t n = readlink(link.c_str(), target, sizeof(target) - 1);
		if (n <= 0 || strncmp(target, "socket:", 7) != 0)
			continue;
		sockaddr_in peer{};
		socklen_t length = sizeof(peer);
		if (getpeername(fd, reinterpret_cast<sockaddr *>(&peer), &length) == 0 && peer.sin_family == AF_INET &&
		    ntohs(peer.sin_port) == port)
			found.push_back(fd);
	}
	closedir(dir);
	return found;
}

// Waits for the library's connection to port and checks each of its descriptors.
void ExpectCloseOnExecConnectionTo(int port)
{
	std::vector<int> fds;
	ASSERT_TRUE(WaitFor([&] {
		fds = SocketsConnectedTo(port);
		return !fds.empty();
	}));
	for (int fd : fds) {
		int flags = fcntl(fd, F_GETFD);
		ASSERT_NE(-1, flags) << "descriptor " << fd;
		EXPECT_NE(0, flags & FD_CLOEXEC) << "descriptor " << fd;
	}
}

std::string Tcp(int port)
{
	return "tcp://127.0.0.1:" + std::to_string(port);
}

TEST(FrontDescriptors, TcpConnectionIsCloseOnExec)
{
	LoopbackListener front;
	FactoryHarness h;
	h.factory->RegisterConnecter(Tcp(front.port).c_str());
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	ExpectCloseOnExecConnectionTo(front.port);
}

TEST(FrontDescriptors, TlsConnectionIsCloseOnExec)
{
	CTempDir dir;
	TestAuthority authority;
	setenv("ORVEX_TLS_CA_FILE", authority.WritePem(dir.Path()).c_str(), 1);
	{
		LoopbackListener front;
		TestTlsServer tls(authority.Issue("IP:127.0.0.1"), TlsServerMode::Relay, front.port);
		FactoryHarness h;
		h.factory->RegisterConnecter(("ssl://127.0.0.1:" + std::to_string(tls.Port())).c_str());
		h.factory->Start();
		ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
		ExpectCloseOnExecConnectionTo(tls.Port());
	}
	unsetenv("ORVEX_TLS_CA_FILE");
}

TEST(FrontDescriptors, SocksConnectionIsCloseOnExec)
{
	LoopbackListener front;
	TestSocksProxy proxy;
	FactoryHarness h;
	std::string location = "socks5://127.0.0.1:" + std::to_string(front.port) + "/127.0.0.1:" +
	                       std::to_string(proxy.Port());
	h.factory->RegisterConnecter(location.c_str());
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	ExpectCloseOnExecConnectionTo(proxy.Port());
}

TEST(FrontDescriptors, NameServerConnectionIsCloseOnExec)
{
	TestNameServer ns({}, 0); // silent: the connection stays open
	NsHarness h;
	h.factory->RegisterNameServer(Tcp(ns.Port()).c_str());
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return ns.Connections() == 1; }));
	ExpectCloseOnExecConnectionTo(ns.Port());
}

} // namespace
