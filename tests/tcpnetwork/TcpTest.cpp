/*
 * Tests the TCP transport over real loopback sockets: a client channel connecting, reading and
 * writing, each way a connect fails, the non-blocking server side, and close-on-exec flags. Failed
 * connects are also checked for leaked descriptors by counting open ones before and after. The
 * slow paths are bounded by measured time. The connect wait and host resolver hooks are set by a
 * test and put back right after the call they affect.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "network/ClientBase.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "support/OpenFds.h"
#include "tcpnetwork/TcpChannel.h"
#include "tcpnetwork/TcpClient.h"
#include "tcpnetwork/TcpServer.h"
#include "utility/TestHooks.h"
#include "support/ChildProcess.h"
#include "support/LoopbackListener.h"

namespace {

std::string Location(const LoopbackListener &l)
{
	return "tcp://127.0.0.1:" + std::to_string(l.port);
}

// Reads the error text while the client still exists. The returned channel, or null on failure, is
// the caller's to delete.
CChannel *ConnectTo(const std::string &location, const char **error = nullptr)
{
	CServiceName name(location.c_str());
	CTcpClient client;
	CChannel *ch = client.Connect(&name);
	if (error != nullptr)
		*error = client.GetErrorMsg();
	return ch;
}

// Polls the non-blocking channel up to 200 times 5 ms apart, about one second. It returns the
// first nonzero result (bytes read or -1), or 0 if nothing came.
int ReadSome(CChannel *ch, char *buf, int size)
{
	for (int i = 0; i < 200; i++) {
		int n = ch->Read(size, buf);
		if (n != 0)
			return n;
		usleep(5000);
	}
	return 0;
}

TEST(TcpTransport, ConnectsReadsAndWritesOverLoopback)
{
	LoopbackListener l;
	CChannel *ch = ConnectTo(Location(l));
	ASSERT_NE(nullptr, ch);
	int peer = l.Accept();
	ASSERT_GE(peer, 0);
	EXPECT_STREQ("127.0.0.1", ch->GetRemoteName());
	EXPECT_EQ(CHANNEL_TYPE_STREAM, ch->GetChannelType());

	char buf[16];
	EXPECT_EQ(0, ch->Read(sizeof(buf), buf)); // nothing yet: 0, not a failure
	EXPECT_EQ(3, ch->Write(3, const_cast<char *>("abc")));
	char got[3];
	// MSG_WAITALL makes recv wait for all 3 bytes rather than return a partial read.
	EXPECT_EQ(3, recv(peer, got, 3, MSG_WAITALL));
	EXPECT_EQ(0, memcmp(got, "abc", 3));
	send(peer, "xyz", 3, 0);
	EXPECT_EQ(3, ReadSome(ch, buf, sizeof(buf)));
	close(peer);
	EXPECT_EQ(-1, ReadSome(ch, buf, sizeof(buf))); // orderly close by the peer
	EXPECT_FALSE(ch->Disconnect());
	delete ch;
}

TEST(TcpTransport, EmptyHostConnectsToLoopback)
{
	LoopbackListener l;
	CChannel *ch = ConnectTo("tcp://:" + std::to_string(l.port));
	ASSERT_NE(nullptr, ch);
	ch->Disconnect();
	delete ch;
}

TEST(TcpTransport, WriteOnAFullSocketReturnsZero)
{
	LoopbackListener l;
	CChannel *ch = ConnectTo(Location(l));
	ASSERT_NE(nullptr, ch);
	int peer = l.Accept();
	// Shrinking both buffers lets the queues fill after a few 64 KiB writes, well inside the
	// 1000-write bound.
	int small = 4096;
	setsockopt(ch->GetId(), SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
	setsockopt(peer, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
	std::vector<char> block(65536, 'x');
	int last = 1;
	long total = 0;
	// Stops at the first write that is not positive. total counts only bytes the channel accepted.
	for (int i = 0; i < 1000 && last > 0; i++) {
		last = ch->Write(static_cast<int>(block.size()), block.data());
		total += last > 0 ? last : 0;
	}
	EXPECT_EQ(0, last);
	EXPECT_GT(total, 0);
	close(peer);
	ch->Disconnect();
	delete ch;
}

TEST(TcpTransport, WriteToAVanishedPeerFailsWithoutSignal)
{
	LoopbackListener l;
	CChannel *ch = ConnectTo(Location(l));
	ASSERT_NE(nullptr, ch);
	int peer = l.Accept();
	// Linger on with a zero timeout makes close send a reset instead of an orderly close.
	linger lg{1, 0};
	setsockopt(peer, SOL_SOCKET, SO_LINGER, &lg, sizeof(lg));
	close(peer); // reset
	int r = 0;
	// The first writes after a reset can still succeed locally, so it repeats until a negative
	// result. A SIGPIPE here would end the whole test process.
	for (int i = 0; i < 100 && r >= 0; i++) {
		r = ch->Write(4, const_cast<char *>("ping"));
		usleep(2000);
	}
	EXPECT_EQ(-1, r);
	ch->Disconnect();
	delete ch;
}

TEST(TcpTransport, RefusedConnectFailsFast)
{
	ClosedPort closed;
	int port = closed.port;
	// Counted after the closed port is prepared, so only descriptors the failed connect leaves
	// behind change the count.
	int before = CountOpenFds();
	auto start = std::chrono::steady_clock::now();
	const char *error = nullptr;
	CChannel *ch = ConnectTo("tcp://127.0.0.1:" + std::to_string(port), &error);
	auto took = std::chrono::steady_clock::now() - start;
	EXPECT_EQ(nullptr, ch);
	EXPECT_STREQ("Can not connect to CServer", error);
	EXPECT_LT(took, std::chrono::milliseconds(4000)); // not the 5 s connect wait
	EXPECT_EQ(before, CountOpenFds());
}

TEST(TcpTransport, SilentHostTimesOut)
{
	// A listener that never accepts, with its queue filled, lets further SYNs go unanswered.
	LoopbackListener l(0);
	std::vector<int> fillers;
	for (int i = 0; i < 4; i++) {
		int f = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
		sockaddr_in a{};
		a.sin_family = AF_INET;
		a.sin_port = htons(static_cast<uint16_t>(l.port));
		a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		connect(f, reinterpret_cast<sockaddr *>(&a), sizeof(a));
		fillers.push_back(f);
	}
	// Gives the filler connects 50 ms to reach the listener's queue before the timed connect.
	usleep(50000);
	int saved = g_nTcpConnectWaitMs;
	// Lowers the wait to 300 ms and restores it right after the connect, before any check runs.
	g_nTcpConnectWaitMs = 300;
	int before = CountOpenFds();
	auto start = std::chrono::steady_clock::now();
	const char *error = nullptr;
	CChannel *ch = ConnectTo(Location(l), &error);
	auto took = std::chrono::steady_clock::now() - start;
	g_nTcpConnectWaitMs = saved;
	EXPECT_EQ(nullptr, ch);
	EXPECT_STREQ("Can not connect to CServer due to timeout", error);
	EXPECT_GE(took, std::chrono::milliseconds(280));
	EXPECT_LT(took, std::chrono::milliseconds(4000)); // the lowered wait, not the 5 s one
	EXPECT_EQ(before, CountOpenFds());
	for (int f : fillers)
		close(f);
}

bool FailingResolver(const char *, in_addr *)
{
	return false;
}

bool LoopbackResolver(const char *, in_addr *address)
{
	address->s_addr = htonl(INADDR_LOOPBACK);
	return true;
}

TEST(TcpTransport, UnresolvableHostLeaksNoSocket)
{
	// Reset before the checks, so the failing resolver cannot stay installed for later tests.
	g_pHostResolver = FailingResolver;
	int before = CountOpenFds();
	CChannel *ch = ConnectTo("tcp://nowhere.invalid:443");
	g_pHostResolver = nullptr;
	EXPECT_EQ(nullptr, ch);
	EXPECT_EQ(before, CountOpenFds());
	// A text that is neither a name nor a dotted address is not taken for 255.255.255.255.
	EXPECT_EQ(nullptr, ConnectTo("tcp://1.2.3:443"));
}

TEST(TcpTransport, HostNamesGoThroughTheResolver)
{
	LoopbackListener l;
	g_pHostResolver = LoopbackResolver;
	CChannel *ch = ConnectTo("tcp://front.example:" + std::to_string(l.port));
	g_pHostResolver = nullptr;
	ASSERT_NE(nullptr, ch);
	ch->Disconnect();
	delete ch;
}

TEST(TcpTransport, PortZeroIsRefusedWithoutStoppingTheProcess)
{
	// Runs in a child process, whose output is captured. Exit code 3 marks a connect that did not
	// fail with "Invalid port".
	ChildResult r = RunInChild([] {
		CServiceName name("tcp://127.0.0.1");
		CTcpClient client;
		if (client.Connect(&name) != nullptr || strcmp(client.GetErrorMsg(), "Invalid port") != 0)
			_exit(3);
	});
	EXPECT_FALSE(r.Failed()) << r.out;
	// find returning 0 means the child's output begins with the DesignError line.
	EXPECT_EQ(0u, r.out.find("DesignError:Invalid port in line "));
}

TEST(TcpTransport, DescriptorsAbove1023Work)
{
	rlimit lim;
	getrlimit(RLIMIT_NOFILE, &lim);
	// A soft limit of 1200 is needed to reach descriptor 1100. The hard limit caps it, so below
	// that the test skips.
	if (lim.rlim_max < 1200)
		GTEST_SKIP() << "descriptor limit too low";
	rlimit raised = lim;
	if (raised.rlim_cur < 1200)
		raised.rlim_cur = 1200;
	setrlimit(RLIMIT_NOFILE, &raised);

	LoopbackListener l;
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	// Moves the socket to descriptor 1100, beyond the 1024 that select's fd_set holds, to show the
	// channel still works there.
	int high = dup2(fd, 1100);
	close(fd);
	ASSERT_EQ(1100, high);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_port = htons(static_cast<uint16_t>(l.port));
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(0, connect(high, reinterpret_cast<sockaddr *>(&a), sizeof(a)));
	CServiceName name(Location(l).c_str());
	CChannel *ch = CNetworkFactory::GetInstance()->CreateChannel(&name, high);
	ASSERT_NE(nullptr, ch);
	EXPECT_EQ(1100, ch->GetSelectId());
	int peer = l.Accept();
	EXPECT_EQ(2, ch->Write(2, const_cast<char *>("hi")));
	char buf[2];
	EXPECT_EQ(2, recv(peer, buf, 2, MSG_WAITALL));
	close(peer);
	ch->Disconnect();
	delete ch;
	setrlimit(RLIMIT_NOFILE, &lim);
}

TEST(TcpTransport, ServerAcceptsNonBlockingChannels)
{
	CServiceName name("tcp://127.0.0.1:0");
	CServerBase *server = CNetworkFactory::GetInstance()->CreateServer(&name);
	ASSERT_NE(nullptr, server);
	CTcpServer *tcp = dynamic_cast<CTcpServer *>(server);
	ASSERT_NE(nullptr, tcp);
	// Accept(0) returns null at once when nobody is waiting, rather than blocking.
	EXPECT_EQ(nullptr, server->Accept(0)); // nobody waiting
	CChannel *client = ConnectTo("tcp://127.0.0.1:" + std::to_string(tcp->GetLocalPort()));
	ASSERT_NE(nullptr, client);
	CChannel *accepted = nullptr;
	for (int i = 0; i < 200 && accepted == nullptr; i++) {
		accepted = server->Accept(0);
		if (accepted == nullptr)
			usleep(5000);
	}
	ASSERT_NE(nullptr, accepted);
	char buf[4];
	// A fresh accepted channel with no data reads 0 instead of blocking, so it is non-blocking.
	EXPECT_EQ(0, accepted->Read(sizeof(buf), buf));
	accepted->Disconnect();
	client->Disconnect();
	delete accepted;
	delete client;
	delete server;
}

// True only when fcntl succeeds and FD_CLOEXEC is set, so an invalid descriptor gives false.
bool IsCloseOnExec(int fd)
{
	int flags = fcntl(fd, F_GETFD);
	return flags != -1 && (flags & FD_CLOEXEC) != 0;
}

// A program that starts another must not hand it its connections.
TEST(TcpTransport, ClientListenerAndAcceptedSocketsAreCloseOnExec)
{
	CServiceName name("tcp://127.0.0.1:0");
	CServerBase *server = CNetworkFactory::GetInstance()->CreateServer(&name);
	ASSERT_NE(nullptr, server);
	CTcpServer *tcp = dynamic_cast<CTcpServer *>(server);
	ASSERT_NE(nullptr, tcp);
	CChannel *client = ConnectTo("tcp://127.0.0.1:" + std::to_string(tcp->GetLocalPort()));
	ASSERT_NE(nullptr, client);
	CChannel *accepted = nullptr;
	for (int i = 0; i < 200 && accepted == nullptr; i++) {
		accepted = server->Accept(0);
		if (accepted == nullptr)
			usleep(5000);
	}
	ASSERT_NE(nullptr, accepted);
	EXPECT_TRUE(IsCloseOnExec(client->GetId()));
	EXPECT_TRUE(IsCloseOnExec(server->GetId()));
	EXPECT_TRUE(IsCloseOnExec(accepted->GetId()));
	accepted->Disconnect();
	client->Disconnect();
	delete accepted;
	delete client;
	delete server;
}

} // namespace
