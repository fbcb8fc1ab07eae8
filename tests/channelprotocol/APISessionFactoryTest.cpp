#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "support/FactoryHarness.h"
#include "support/LoopbackListener.h"
#include "support/LoopbackPeers.h"
#include "support/StdoutCapture.h"
#include "support/TestCertificates.h"
#include "support/TestSocksProxy.h"
#include "support/TestTlsServer.h"
#include "utility/TestHooks.h"
#include "network/Channel.h"
#include "support/OpenFds.h"

namespace {

std::string Tcp(int port)
{
	return "tcp://127.0.0.1:" + std::to_string(port);
}

// Server ends of the connections a test accepted; closed after the factory is gone, so
// that closing them does not itself start reconnects. Declare before the harness.
struct Accepted
{
	std::vector<int> fds;
	~Accepted()
	{
		for (int fd : fds)
			close(fd);
	}
};

// Accepts what reached the listener; returns how many of those connections are still open.
int OpenConnections(LoopbackListener &listener, Accepted &accepted)
{
	int open = 0;
	for (;;) {
		int fd = listener.Accept(100);
		if (fd < 0)
			break;
		accepted.fds.push_back(fd);
		pollfd p{fd, POLLIN, 0};
		char c;
		bool closed = poll(&p, 1, 100) > 0 && recv(fd, &c, 1, MSG_DONTWAIT) == 0;
		if (!closed)
			open++;
	}
	return open;
}

class APISessionFactory : public testing::Test
{
protected:
	void SetUp() override { m_saved = g_nAPIConnectWaitMs; }
	void TearDown() override { g_nAPIConnectWaitMs = m_saved; }
	int m_saved = 0;
};

TEST_F(APISessionFactory, SeveralAcceptingFrontsGiveExactlyOneSession)
{
	LoopbackListener a, b, c;
	{
		FactoryHarness h;
		for (LoopbackListener *l : {&a, &b, &c})
			h.factory->RegisterConnecter(Tcp(l->port).c_str());
		h.factory->Start();
		ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
		usleep(100000);
		EXPECT_EQ(1, h.Sessions());
		EXPECT_EQ(1, h.factory->created.load());
		Accepted kept;
		EXPECT_EQ(1, OpenConnections(a, kept) + OpenConnections(b, kept) + OpenConnections(c, kept));
		h.factory->Stop();
	}
	EXPECT_EQ(0, CCountedSession::live.load());
}

TEST_F(APISessionFactory, OnlyTheFrontThatAcceptsGetsTheSession)
{
	ClosedPort first, third;
	LoopbackListener second;
	Accepted accepted;
	FactoryHarness h;
	h.factory->RegisterConnecter(Tcp(first.port).c_str());
	h.factory->RegisterConnecter(Tcp(second.port).c_str());
	h.factory->RegisterConnecter(Tcp(third.port).c_str());
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	EXPECT_EQ(0, h.factory->failures.load());
	EXPECT_EQ(1, OpenConnections(second, accepted));
}

TEST_F(APISessionFactory, RefusingFrontDoesNotCutOffASlowerOneThatWorks)
{
	// The refusal is known at once; the working front answers a moment later (its accept
	// queue is momentarily full). One wait must cover both.
	ClosedPort refusing;
	SilentFront slow;
	FactoryHarness h;
	h.factory->RegisterConnecter(Tcp(refusing.port).c_str());
	h.factory->RegisterConnecter(Tcp(slow.listener.port).c_str());
	std::atomic<bool> done{false};
	std::thread release([&] {
		usleep(200000);
		// The fillers' handshakes would compete for the freed slot: give them up, then drain
		// the queue, so that the client's retransmitted handshake completes.
		for (int fd : slow.fillers)
			close(fd);
		slow.fillers.clear();
		while (!done.load()) {
			int fd = slow.listener.Accept(50);
			if (fd >= 0)
				close(fd);
		}
	});
	h.factory->Start();
	// The drain also closes the factory's connection, which then reconnects: count any.
	bool built = WaitFor([&] { return h.factory->connected.load() >= 1; }, 4000);
	done = true;
	release.join();
	EXPECT_TRUE(built);
	EXPECT_EQ(0, h.factory->failures.load());
}

TEST_F(APISessionFactory, ProxyFrontsAreTriedWhenNoDirectFrontAnswers)
{
	ClosedPort direct;
	LoopbackListener front;
	TestSocksProxy proxy("u", "p");
	Accepted accepted;
	FactoryHarness h;
	std::string viaProxy = "socks5://127.0.0.1:" + std::to_string(front.port) + "/u:p@127.0.0.1:" +
	                       std::to_string(proxy.Port());
	h.factory->RegisterConnecter(viaProxy.c_str());
	h.factory->RegisterConnecter(Tcp(direct.port).c_str());
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	EXPECT_EQ(0, h.factory->failures.load());
	EXPECT_EQ(1, proxy.Connections());
	EXPECT_EQ(1, OpenConnections(front, accepted));
}

TEST_F(APISessionFactory, DirectFrontIsPreferredOverAProxy)
{
	LoopbackListener direct;
	TestSocksProxy proxy;
	FactoryHarness h;
	std::string viaProxy = "socks5://127.0.0.1:" + std::to_string(direct.port) + "/127.0.0.1:" +
	                       std::to_string(proxy.Port());
	h.factory->RegisterConnecter(viaProxy.c_str());
	h.factory->RegisterConnecter(Tcp(direct.port).c_str());
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	usleep(50000);
	EXPECT_EQ(0, proxy.Connections());
}

TEST_F(APISessionFactory, LostSessionReconnectsAtOnce)
{
	LoopbackListener front;
	Accepted accepted;
	FactoryHarness h;
	h.factory->RegisterConnecter(Tcp(front.port).c_str());
	h.factory->Start();
	int server = front.Accept(3000);
	ASSERT_GE(server, 0);
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	close(server);
	// No clock movement: the new attempt follows the loss directly.
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 2; }));
	EXPECT_EQ(0x1001, h.factory->lastReason.load());
	EXPECT_EQ(1, h.Sessions());
	EXPECT_EQ(1, OpenConnections(front, accepted));
}

TEST_F(APISessionFactory, FailedAttemptIsRetriedAfterFiveSeconds)
{
	ClosedPort front;
	FactoryHarness h;
	h.factory->RegisterConnecter(Tcp(front.port).c_str());
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->failures.load() == 1; }));
	h.Advance(4990);
	usleep(50000);
	EXPECT_EQ(1, h.factory->failures.load());
	front.Listen();
	h.Advance(10);
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	EXPECT_EQ(1, h.factory->failures.load());
}

TEST_F(APISessionFactory, NoFrontsRetryEveryFiveSecondsWithoutASocket)
{
	FactoryHarness h;
	h.factory->Start();
	// Counted once the loop has run, and sockets only: a sanitizer runtime opens a pipe for
	// a moment during the reactor's first passes.
	int sockets = -1;
	for (int i = 1; i <= 3; i++) {
		ASSERT_TRUE(WaitFor([&] { return h.factory->failures.load() == i; }));
		if (i == 1)
			sockets = CountOpenSockets();
		EXPECT_EQ(sockets, CountOpenSockets());
		h.Advance(5000);
	}
}

TEST_F(APISessionFactory, DoubleDisconnectNeverGivesASecondSession)
{
	LoopbackListener front;
	Accepted accepted;
	FactoryHarness h;
	h.factory->RegisterConnecter(Tcp(front.port).c_str());
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	h.thread.Run([&] {
		CSession *s = h.factory->last;
		s->Disconnect(0x1001);
		s->Disconnect(0x1002);
	});
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 2; }));
	// A session that told its end twice (no guard of its own) asks twice for a reconnect.
	h.thread.Run([&] {
		CSession *s = h.factory->last;
		h.factory->OnSessionDisconnected(s, 0x1001);
		h.factory->OnSessionDisconnected(s, 0x1001);
		s->RegisterSessionCallback(nullptr);
		s->Disconnect(0x1001);
	});
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() >= 3; }));
	usleep(200000);
	EXPECT_EQ(3, h.factory->connected.load());
	EXPECT_EQ(1, h.Sessions());
	EXPECT_EQ(1, OpenConnections(front, accepted));
}

TEST_F(APISessionFactory, NullSessionClosesTheChannelAndKeepsTheFront)
{
	LoopbackListener front;
	Accepted accepted;
	FactoryHarness h;
	h.factory->refuseNext = true;
	h.factory->RegisterConnecter(Tcp(front.port).c_str());
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->failures.load() == 1; }));
	EXPECT_EQ(0, OpenConnections(front, accepted));
	h.Advance(5000);
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	EXPECT_EQ(2, h.factory->created.load());
}

TEST_F(APISessionFactory, StopWhileAFrontIsSilentReturnsPromptly)
{
	SilentFront silent;
	auto h = std::make_unique<FactoryHarness>();
	h->factory->RegisterConnecter(Tcp(silent.listener.port).c_str());
	h->factory->Start();
	usleep(100000);
	auto start = std::chrono::steady_clock::now();
	h.reset();
	// Well under the 5 s connect wait, with room for a loaded machine.
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
}

TEST_F(APISessionFactory, StopCutsShortAStalledTlsOrSocksHandshake)
{
	// The handshakes keep their full waits here (31 x 1 s, 30 s per SOCKS step).
	TestTlsServer stalledTls(SelfSigned("IP:127.0.0.1"), TlsServerMode::Stall);
	LoopbackListener silentProxy;
	for (std::string location : {"ssl://127.0.0.1:" + std::to_string(stalledTls.Port()),
	                             "socks5://127.0.0.1:1/127.0.0.1:" + std::to_string(silentProxy.port)}) {
		SCOPED_TRACE(location);
		auto h = std::make_unique<FactoryHarness>();
		h->factory->RegisterConnecter(location.c_str());
		h->factory->Start();
		usleep(300000);
		auto start = std::chrono::steady_clock::now();
		h.reset();
		// Far under the full waits, with room for a loaded machine.
		EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
	}
}

TEST_F(APISessionFactory, StopRacingTheHandOverNeitherDeadlocksNorLeaks)
{
	LoopbackListener front;
	int before = CountOpenFds();
	for (int round = 0; round < 30; round++) {
		auto h = std::make_unique<FactoryHarness>();
		h->factory->RegisterConnecter(Tcp(front.port).c_str());
		h->factory->Start();
		usleep((round % 6) * 300);
		h.reset();
		Accepted drained;
		OpenConnections(front, drained);
	}
	EXPECT_EQ(0, CCountedSession::live.load());
	EXPECT_EQ(before, CountOpenFds());
}

TEST_F(APISessionFactory, StopBeforeStartOnlyReturns)
{
	FactoryHarness h;
	h.factory->Stop();
	EXPECT_EQ(0, h.Sessions());
	CSession *none = reinterpret_cast<CSession *>(1);
	h.thread.Run([&] { none = h.factory->GetSession(12345); });
	EXPECT_EQ(nullptr, none);
}

TEST_F(APISessionFactory, ProxyPasswordIsNeverPrinted)
{
	// Refused by the proxy, by the front behind it, and a front that is not even parsed.
	ClosedPort dead;
	TestSocksProxy proxy("trader", "other");
	FactoryHarness h;
	std::string port = std::to_string(proxy.Port());
	h.factory->RegisterConnecter(("socks5://127.0.0.1:1/trader:s3cr3t-pw@127.0.0.1:" + port).c_str());
	h.factory->RegisterConnecter(("socks5://127.0.0.1:1/trader:s3cr3t-pw@127.0.0.1:" + std::to_string(dead.port)).c_str());
	CStdoutCapture capture;
	testing::internal::CaptureStderr();
	h.factory->RegisterConnecter("socks6://127.0.0.1:1/trader:s3cr3t-pw@127.0.0.1:1080");
	h.factory->Start();
	bool failed = WaitFor([&] { return h.factory->failures.load() == 1; });
	std::string out = capture.Text() + testing::internal::GetCapturedStderr();
	EXPECT_TRUE(failed);
	EXPECT_EQ(std::string::npos, out.find("s3cr3t")) << out;
}

TEST_F(APISessionFactory, ThousandFailedAttemptsLeakNoDescriptor)
{
	ClosedPort front;
	int before = CountOpenSockets();
	{
		FactoryHarness h;
		h.factory->RegisterConnecter(Tcp(front.port).c_str());
		h.factory->RegisterConnecter("tcp://127.0.0.1:0");
		testing::internal::CaptureStderr();
		h.factory->Start();
		// Counted after the first attempt, and sockets only: a sanitizer runtime opens a
		// pipe for a moment during the reactor's first passes.
		int afterFirst = -1;
		for (int i = 1; i <= 1000; i++) {
			ASSERT_TRUE(WaitFor([&] { return h.factory->failures.load() == i; })) << i;
			if (i == 1)
				afterFirst = CountOpenSockets();
			if (i % 100 == 0) {
				EXPECT_EQ(afterFirst, CountOpenSockets()) << i;
			}
			h.Advance(5000);
		}
		std::string err = testing::internal::GetCapturedStderr();
		EXPECT_NE(std::string::npos, err.find("Invalid port"));
	}
	// Memory: the sanitizer build checks for leaks at exit.
	EXPECT_EQ(before, CountOpenSockets());
}

} // namespace
