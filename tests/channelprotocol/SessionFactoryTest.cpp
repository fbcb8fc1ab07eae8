/*
 * Runs a session factory on a reactor thread against loopback listeners, refused ports and silent
 * peers, and checks its reports in the event monitor, its recorded callbacks and the sockets left
 * open. Connecters are tried group by group in ascending order, and each group is rotated per
 * attempt when the connect mode is on. An attempt that yields no session ends in a retry request,
 * and the next one comes SESSION_RECONNECT_MS of test clock later. Listeners and the synchronous
 * connecter are held to the session maximum, and Try_Connect is checked on its own, its fatal
 * faults in a child process.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "SessionFactoryHarness.h"
#include "channelprotocol/ConnecterManager.h"
#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "support/ChildProcess.h"
#include "support/LoopbackListener.h"
#include "support/OpenFds.h"
#include "support/StdoutCapture.h"
#include "support/WaitFor.h"
#include "utility/TestHooks.h"

namespace {

std::string ConnectError(int port)
{
	return "Connect to 127.0.0.1:" + std::to_string(port) + " Error";
}

std::string ConnectOk(int port)
{
	return "Connect to 127.0.0.1:" + std::to_string(port);
}

std::string SessionConnected(unsigned int id)
{
	char text[128];
	// The id is printed as eight hex digits, e.g. 0x0000002a for 42.
	snprintf(text, sizeof(text), "Session 0x%08x Connected, IP=127.0.0.1", id);
	return text;
}

std::string SessionDisconnected(unsigned int id, int reason)
{
	char text[128];
	snprintf(text, sizeof(text), "Session 0x%08x Disconnected, reason = [0x%08x], IP=127.0.0.1", id,
	         static_cast<unsigned int>(reason));
	return text;
}

// Server ends of accepted connections, closed after the factory is gone. Declare before
// the harness.
struct Accepted
{
	std::vector<int> fds;
	~Accepted()
	{
		for (int fd : fds)
			close(fd);
	}
};

class SessionFactory : public testing::Test
{
protected:
	// As a fixture member it is built before any harness in a test body and removed after it, so
	// every report the factory makes is captured.
	ReportLog reports;
};

TEST_F(SessionFactory, GroupsAreTriedInAscendingOrderOneConnectAfterTheOther)
{
	ClosedPort a1, a2, b1, b2;
	FactoryHarness h;
	h.factory->SetConnectMode(false);
	// Registered out of order: the group number decides.
	h.factory->RegisterConnecter(Tcp(b1.port).c_str(), 2, 21);
	h.factory->RegisterConnecter(Tcp(a1.port).c_str(), 1, 11);
	h.factory->RegisterConnecter(Tcp(b2.port).c_str(), 2, 22);
	h.factory->RegisterConnecter(Tcp(a2.port).c_str(), 1, 12);
	h.factory->Start();
	// With every connecter refused, the attempt ends in one retry request, by which point all four
	// reports are in.
	ASSERT_TRUE(WaitFor([&] { return h.factory->reconnects.load() == 1; }));
	std::vector<std::string> expected = {ConnectError(a1.port), ConnectError(a2.port), ConnectError(b1.port),
	                                     ConnectError(b2.port)};
	EXPECT_EQ(expected, reports.Texts());
	EXPECT_FALSE(h.Read<bool>([&] { return h.factory->Manager()->IsConnecting(); }));
	// No connect succeeded, so CreateSession was never called.
	EXPECT_EQ(0, h.factory->created.load());
}

TEST_F(SessionFactory, AGroupThatYieldsTheSessionEndsTheAttempt)
{
	ClosedPort refusing;
	LoopbackListener working, later1, later2;
	Accepted accepted;
	FactoryHarness h(1);
	h.factory->SetConnectMode(false);
	h.factory->RegisterConnecter(Tcp(refusing.port).c_str(), 1, 11);
	h.factory->RegisterConnecter(Tcp(working.port).c_str(), 1, 12);
	h.factory->RegisterConnecter(Tcp(later1.port).c_str(), 2, 21);
	h.factory->RegisterConnecter(Tcp(later2.port).c_str(), 2, 22);
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	// The session ends the attempt in the same step: nothing more can be connected.
	EXPECT_FALSE(h.Read<bool>([&] { return h.factory->Manager()->IsConnecting(); }));
	unsigned int id = h.Read<unsigned int>([&] { return h.factory->sessionIds.at(0); });
	std::vector<std::string> expected = {ConnectError(refusing.port), ConnectOk(working.port),
	                                     SessionConnected(id)};
	EXPECT_EQ(expected, reports.Texts());
	// The mark handed to CreateSession is the third argument the working connecter was registered
	// with.
	EXPECT_EQ(std::vector<unsigned int>{12}, h.Read<std::vector<unsigned int>>([&] { return h.factory->marks; }));
	EXPECT_EQ(1, h.Sessions());
	int server = working.Accept(5000);
	ASSERT_GE(server, 0);
	accepted.fds.push_back(server);
	// With no wait, Accept returns -1: group 2 was never dialled.
	EXPECT_EQ(-1, later1.Accept(0));
	EXPECT_EQ(-1, later2.Accept(0));
}

// The orders in which the attempts tried each group, from the reports (all refused).
std::vector<std::vector<int>> RunAttempts(FactoryHarness &h, ReportLog &reports, int attempts, size_t perAttempt)
{
	h.factory->Start();
	for (int i = 1; i <= attempts; i++) {
		// Each attempt that finds nothing ends with its retry request; the clock moves only
		// between attempts, so no attempt beyond the last starts.
		EXPECT_TRUE(WaitFor([&] { return h.factory->reconnects.load() == i; }));
		if (i < attempts)
			h.Advance(SESSION_RECONNECT_MS);
	}
	std::vector<std::string> texts = reports.Texts();
	EXPECT_EQ(perAttempt * attempts, texts.size());
	std::vector<std::vector<int>> orders(attempts);
	for (size_t i = 0; i < texts.size(); i++) {
		int port = 0;
		// Reports are grouped by position: with five per attempt, texts 5 to 9 belong to the
		// second attempt; a text that does not match leaves port 0.
		sscanf(texts[i].c_str(), "Connect to 127.0.0.1:%d Error", &port);
		orders[i / perAttempt].push_back(port);
	}
	return orders;
}

TEST_F(SessionFactory, WithTheConnectModeOffTheOrderNeverChanges)
{
	ClosedPort a1, a2, a3, b1, b2;
	FactoryHarness h;
	h.factory->SetConnectMode(false);
	for (ClosedPort *p : {&a1, &a2, &a3})
		h.factory->RegisterConnecter(Tcp(p->port).c_str(), 1, 1);
	for (ClosedPort *p : {&b1, &b2})
		h.factory->RegisterConnecter(Tcp(p->port).c_str(), 2, 2);
	std::vector<int> registered = {a1.port, a2.port, a3.port, b1.port, b2.port};
	// Each of the three attempts tries all five connecters in registration order.
	for (const std::vector<int> &order : RunAttempts(h, reports, 3, 5))
		EXPECT_EQ(registered, order);
}

TEST_F(SessionFactory, WithTheConnectModeOnEachAttemptRotatesEveryGroupFurther)
{
	ClosedPort a1, a2, a3, b1, b2;
	FactoryHarness h;
	// SetConnectMode is not called here, so the factory keeps its own setting, which rotates.
	for (ClosedPort *p : {&a1, &a2, &a3})
		h.factory->RegisterConnecter(Tcp(p->port).c_str(), 1, 1);
	for (ClosedPort *p : {&b1, &b2})
		h.factory->RegisterConnecter(Tcp(p->port).c_str(), 2, 2);
	// Nothing else in this process draws random numbers: replay the factory's draws. Each
	// attempt draws once per group, in group order; a draw of k moves the last connecter to
	// the front k times, on top of the earlier attempts' rotations.
	const int attempts = 4;
	srand(4242);
	std::vector<int> draws;
	for (int i = 0; i < 2 * attempts; i++)
		draws.push_back(rand());
	// Seeding again with the same value makes the factory draw the numbers just recorded.
	srand(4242);
	std::vector<int> groupA = {a1.port, a2.port, a3.port};
	std::vector<int> groupB = {b1.port, b2.port};
	std::vector<std::vector<int>> orders = RunAttempts(h, reports, attempts, 5);
	for (int i = 0; i < attempts; i++) {
		// A draw with remainder 2 turns a1 a2 a3 into a3 a1 a2 and then a2 a3 a1; in group B a
		// remainder of 1 swaps the two.
		for (int k = draws[2 * i] % 3; k > 0; k--) {
			groupA.insert(groupA.begin(), groupA.back());
			groupA.pop_back();
		}
		for (int k = draws[2 * i + 1] % 2; k > 0; k--) {
			groupB.insert(groupB.begin(), groupB.back());
			groupB.pop_back();
		}
		std::vector<int> expected = groupA;
		expected.insert(expected.end(), groupB.begin(), groupB.end());
		EXPECT_EQ(expected, orders[i]) << "attempt " << i + 1;
	}
}

TEST_F(SessionFactory, AnAttemptThatFoundNoSessionIsRepeatedFiveSecondsLater)
{
	ClosedPort front;
	FactoryHarness h;
	h.factory->RegisterConnecter(Tcp(front.port).c_str(), 1, 1);
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->reconnects.load() == 1; }));
	unsigned int failedAt = h.Read<unsigned int>([&] { return h.factory->reconnectTimes.at(0); });
	// One millisecond short of the retry delay, only the first connect step has run.
	h.Advance(SESSION_RECONNECT_MS - 1);
	EXPECT_EQ(1u, h.Read<size_t>([&] { return h.factory->stepTimes.size(); }));
	h.Advance(1);
	std::vector<unsigned int> steps = h.Read<std::vector<unsigned int>>([&] { return h.factory->stepTimes; });
	ASSERT_EQ(2u, steps.size());
	// The second step comes exactly the retry delay after the retry request, on the test clock.
	EXPECT_EQ(failedAt + SESSION_RECONNECT_MS, steps[1]);
	ASSERT_TRUE(WaitFor([&] { return h.factory->reconnects.load() == 2; }));
	EXPECT_EQ(2u, reports.Starting(ConnectError(front.port)).size());
}

TEST_F(SessionFactory, ALostSessionIsReplacedFiveSecondsLaterNotAtOnce)
{
	LoopbackListener front;
	Accepted accepted;
	FactoryHarness h;
	h.factory->RegisterConnecter(Tcp(front.port).c_str(), 1, 5);
	h.factory->Start();
	int server = front.Accept(5000);
	ASSERT_GE(server, 0);
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	// Closing the server end ends the session with reason 0x1001 and asks for a retry instead of
	// reconnecting at once.
	close(server);
	ASSERT_TRUE(WaitFor([&] { return h.factory->reconnects.load() == 1; }));
	unsigned int lostAt = h.Read<unsigned int>([&] { return h.factory->reconnectTimes.at(0); });
	unsigned int id = h.Read<unsigned int>([&] { return h.factory->sessionIds.at(0); });
	EXPECT_EQ(0, h.Sessions());
	h.Advance(SESSION_RECONNECT_MS - 1);
	EXPECT_EQ(1u, h.Read<size_t>([&] { return h.factory->stepTimes.size(); }));
	// Still only the first connect report: the lost session is not replaced before the delay.
	EXPECT_EQ(1u, reports.Starting("Connect to").size());
	h.Advance(1);
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 2; }));
	EXPECT_EQ(lostAt + SESSION_RECONNECT_MS, h.Read<unsigned int>([&] { return h.factory->stepTimes.at(1); }));
	server = front.Accept(5000);
	ASSERT_GE(server, 0);
	accepted.fds.push_back(server);
	unsigned int id2 = h.Read<unsigned int>([&] { return h.factory->sessionIds.at(1); });
	std::vector<std::string> expected = {ConnectOk(front.port), SessionConnected(id),
	                                     SessionDisconnected(id, 0x1001), ConnectOk(front.port),
	                                     SessionConnected(id2)};
	EXPECT_EQ(expected, reports.Texts());
	EXPECT_EQ(std::vector<int>{0x1001}, h.Read<std::vector<int>>([&] { return h.factory->reasons; }));
	EXPECT_EQ(1, h.Sessions());
}

TEST_F(SessionFactory, WithoutConnectersEveryStepAsksForARetryAndOpensNoSocket)
{
	FactoryHarness h;
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->reconnects.load() == 1; }));
	// Counted after the first attempt, so a socket that a later step opened and kept would show.
	int sockets = CountOpenSockets();
	for (int i = 2; i <= 3; i++) {
		h.Advance(SESSION_RECONNECT_MS);
		ASSERT_TRUE(WaitFor([&] { return h.factory->reconnects.load() == i; }));
	}
	EXPECT_EQ(sockets, CountOpenSockets());
	// With nothing to dial, no connect report is made.
	EXPECT_EQ(0u, reports.Count());
}

TEST_F(SessionFactory, DisabledConnectingStartsNoAttemptUntilEnabledAgain)
{
	LoopbackListener front;
	Accepted accepted;
	FactoryHarness h;
	h.factory->RegisterConnecter(Tcp(front.port).c_str(), 1, 1);
	h.factory->EnableConnecter(false);
	h.factory->Start();
	// A full retry delay passes with connecting disabled, and no attempt starts.
	h.Advance(SESSION_RECONNECT_MS);
	EXPECT_FALSE(h.Read<bool>([&] { return h.factory->Manager()->IsConnecting(); }));
	EXPECT_EQ(0u, reports.Count());
	h.factory->EnableConnecter(true);
	// Enabling alone starts an attempt; the clock is not moved again.
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	accepted.fds.push_back(front.Accept(5000));
	EXPECT_GE(accepted.fds.back(), 0);
}

TEST_F(SessionFactory, ListenerTakesExactlyTheMaximumAndClosesWhatItRefuses)
{
	FactoryHarness h(2);
	h.factory->RegisterListener("tcp://127.0.0.1:0", 7);
	// Port 0 binds any free port; the real one is read on the main reactor's thread.
	int port = h.Read<int>([&] { return h.factory->ListenerPort(0); });
	ASSERT_GT(port, 0);
	std::vector<int> clients;
	for (int i = 1; i <= 2; i++) {
		clients.push_back(ConnectLoopback(port));
		ASSERT_GE(clients.back(), 0);
		ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == i; }));
	}
	int socketsAtMaximum = CountOpenSockets();
	for (int i = 0; i < 3; i++) {
		int extra = ConnectLoopback(port);
		ASSERT_GE(extra, 0);
		// Above the maximum of two, the listener accepts and then closes at once, without calling
		// CreateSession.
		EXPECT_TRUE(PeerClosed(extra)) << i;
		close(extra);
	}
	EXPECT_EQ(2, h.Sessions());
	EXPECT_EQ(2, h.factory->created.load());
	// The refused connections leave no socket behind on the factory's side.
	EXPECT_EQ(socketsAtMaximum, CountOpenSockets());
	EXPECT_FALSE(PeerClosed(clients[0], 0));
	// Both sessions carry the mark the listener was registered with.
	EXPECT_EQ((std::vector<unsigned int>{7, 7}), h.Read<std::vector<unsigned int>>([&] { return h.factory->marks; }));
	// A place freed is taken again.
	close(clients[0]);
	ASSERT_TRUE(WaitFor([&] { return h.factory->disconnected.load() == 1; }));
	clients[0] = ConnectLoopback(port);
	// Once the factory has seen the disconnect, the next client becomes the third session
	// connected while the count stays at two.
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 3; }));
	EXPECT_EQ(2, h.Sessions());
	for (int fd : clients)
		close(fd);
}

TEST_F(SessionFactory, ListenerWithListeningDisabledClosesNewChannels)
{
	FactoryHarness h(5);
	h.factory->RegisterListener("tcp://127.0.0.1:0", 3);
	int port = h.Read<int>([&] { return h.factory->ListenerPort(0); });
	// With listening off, a new connection is closed without a session being created.
	h.factory->EnableListener(false);
	int refused = ConnectLoopback(port);
	EXPECT_TRUE(PeerClosed(refused));
	close(refused);
	EXPECT_EQ(0, h.factory->created.load());
	h.factory->EnableListener(true);
	int taken = ConnectLoopback(port);
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	EXPECT_FALSE(PeerClosed(taken, 0));
	// Stopping disconnects the session; later channels are closed.
	h.factory->Stop();
	EXPECT_TRUE(PeerClosed(taken));
	// Stop disconnects the session with reason 0.
	EXPECT_EQ(std::vector<int>{0}, h.Read<std::vector<int>>([&] { return h.factory->reasons; }));
	int late = ConnectLoopback(port);
	EXPECT_TRUE(PeerClosed(late));
	close(late);
	close(taken);
	EXPECT_EQ(1, h.factory->created.load());
}

TEST_F(SessionFactory, SyncConnecterReturnsARegisteredSessionCountedInTheMap)
{
	LoopbackListener front;
	ClosedPort refusing;
	Accepted accepted;
	FactoryHarness h(3);
	CSession *session = h.factory->RegisterSyncConnecter(Tcp(front.port).c_str());
	ASSERT_NE(nullptr, session);
	unsigned int id = h.Read<unsigned int>([&] { return h.factory->sessionIds.at(0); });
	// The returned session is in the factory's map under its connected id; an id not handed out
	// gives null.
	EXPECT_EQ(session, h.Read<CSession *>([&] { return h.factory->GetSession(id); }));
	EXPECT_EQ(nullptr, h.Read<CSession *>([&] { return h.factory->GetSession(id + 53); }));
	EXPECT_EQ(1, h.Sessions());
	// A synchronous connecter passes mark 0 and reports only the session, with no connect text.
	EXPECT_EQ(std::vector<unsigned int>{0}, h.Read<std::vector<unsigned int>>([&] { return h.factory->marks; }));
	EXPECT_EQ(std::vector<std::string>{SessionConnected(id)}, reports.Texts());
	accepted.fds.push_back(front.Accept(5000));
	EXPECT_GE(accepted.fds.back(), 0);

	// A refused port gives null.
	EXPECT_EQ(nullptr, h.factory->RegisterSyncConnecter(Tcp(refusing.port).c_str()));
	// No transport serves two locations at once: the chain's end says so, and nothing
	// connects.
	CStdoutCapture capture;
	EXPECT_EQ(nullptr, h.factory->RegisterSyncConnecter(Tcp(front.port).c_str(), Tcp(front.port).c_str()));
	std::string out = capture.Text();
	// The error text opens the captured output, so nothing was printed before it.
	EXPECT_EQ(0u, out.find("RuntimeError:Unknown channel in CServiceName in line ")) << out;
	EXPECT_EQ(1, h.Sessions());
	// Nothing reached the listener, so the call failed before any connect.
	EXPECT_EQ(-1, front.Accept(0));
}

TEST_F(SessionFactory, NullSessionClosesTheChannelAndTheConnecterIsTriedAgain)
{
	LoopbackListener front;
	Accepted accepted;
	FactoryHarness h;
	// The first CreateSession returns null, so the channel is closed and the attempt ends in a
	// retry request.
	h.factory->refuseNext = true;
	h.factory->RegisterConnecter(Tcp(front.port).c_str(), 1, 9);
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->reconnects.load() == 1; }));
	int first = front.Accept(5000);
	ASSERT_GE(first, 0);
	accepted.fds.push_back(first);
	EXPECT_TRUE(PeerClosed(first));
	h.Advance(SESSION_RECONNECT_MS);
	// The next attempt tries the same connecter, and this time the second CreateSession call makes
	// a session.
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	EXPECT_EQ(2, h.factory->created.load());
}

TEST_F(SessionFactory, AConnectThatEndsWithTheSessionsFullIsClosed)
{
	// A listener can fill the sessions while a connect runs on the connecter thread.
	LoopbackListener front;
	Accepted accepted;
	FactoryHarness h(1);
	h.factory->RegisterListener("tcp://127.0.0.1:0", 1);
	int port = h.Read<int>([&] { return h.factory->ListenerPort(0); });
	int client = ConnectLoopback(port);
	accepted.fds.push_back(client);
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	CServiceName name(Tcp(front.port).c_str());
	// A connected channel made outside the factory, handed in as if a connect had just ended.
	CChannel *late = CNetworkFactory::GetInstance()->CreateChannel(&name);
	ASSERT_NE(nullptr, late);
	int server = front.Accept(5000);
	ASSERT_GE(server, 0);
	accepted.fds.push_back(server);
	// Delivered on the main reactor's thread, where the factory's events run; with the one place
	// taken, the factory closes the channel and creates no session.
	h.Run([&] { h.factory->HandleEvent(EVENT_SESSION_CONNECT_ENDED, 2, late); });
	EXPECT_TRUE(PeerClosed(server));
	EXPECT_EQ(1, h.Sessions());
	EXPECT_EQ(1, h.factory->created.load());
}

TEST_F(SessionFactory, NoSocketLeaksOverAThousandFailedAttempts)
{
	ClosedPort refusing;
	FactoryHarness h;
	h.factory->RegisterConnecter(Tcp(refusing.port).c_str(), 1, 1);
	// Port 0 makes each attempt print an invalid port error to stdout and count the connecter as
	// failed. Each attempt therefore gives two reports, so 1000 attempts give 2000.
	h.factory->RegisterConnecter("tcp://127.0.0.1:0", 2, 2);
	CStdoutCapture capture;
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->reconnects.load() == 1; }));
	int sockets = CountOpenSockets();
	for (int i = 2; i <= 1000; i++) {
		h.Advance(SESSION_RECONNECT_MS);
		ASSERT_TRUE(WaitFor([&] { return h.factory->reconnects.load() == i; })) << i;
		if (i % 100 == 0) {
			// Every hundred attempts, the socket count is compared with the count after the first
			// attempt.
			EXPECT_EQ(sockets, CountOpenSockets()) << i;
		}
	}
	std::string out = capture.Text();
	EXPECT_NE(std::string::npos, out.find("Invalid port"));
	EXPECT_EQ(2000u, reports.Count());
	EXPECT_EQ(0, h.factory->created.load());
}

TEST_F(SessionFactory, StopCutsShortAConnectThatWaitsForASilentPeer)
{
	// The global wait is put back only after the harness's scope has ended, so later tests see the
	// old value.
	int savedWait = g_nTcpConnectWaitMs;
	// Far longer than the wait below: only a cut-short connect lets Stop return in time.
	g_nTcpConnectWaitMs = 120000;
	SilentFront silent;
	{
		FactoryHarness h;
		h.factory->RegisterConnecter(Tcp(silent.listener.port).c_str(), 1, 1);
		h.factory->Start();
		// Waits until the connect to the silent peer is under way; 100 ms later it has still made
		// no report.
		ASSERT_TRUE(WaitFor([&] { return h.Read<bool>([&] { return h.factory->Manager()->IsConnecting(); }); }));
		usleep(100000);
		EXPECT_EQ(0u, reports.Count());
		std::atomic<bool> stopped{false};
		std::thread stopper([&] {
			h.factory->Stop();
			stopped = true;
		});
		// Stop runs on its own thread, so the test bounds it to 30 s instead of hanging.
		EXPECT_TRUE(WaitFor([&] { return stopped.load(); }, 30000));
		stopper.join();
		EXPECT_EQ(0, h.factory->created.load());
	}
	g_nTcpConnectWaitMs = savedWait;
}

TEST_F(SessionFactory, TryConnectStartsANonBlockingConnect)
{
	LoopbackListener front;
	CReactorThread connecter;
	// A manager on its own reactor thread with no factory; Try_Connect starts the connect and
	// returns its socket.
	CConnecterManager manager(connecter.GetReactor(), nullptr);
	CServiceName direct(Tcp(front.port).c_str());
	std::string viaProxy = "socks5://10.1.2.3:99/127.0.0.1:" + std::to_string(front.port);
	CServiceName proxied(viaProxy.c_str());
	for (CServiceName *name : {&direct, &proxied}) {
		int fd = manager.Try_Connect(name);
		ASSERT_GE(fd, 0);
		int server = front.Accept(5000);
		// Both names must lead to a connection that the front accepts.
		EXPECT_GE(server, 0) << name->GetNetworkName();
		close(server);
		close(fd);
	}
}

TEST_F(SessionFactory, TryConnectStopsTheProcessOnSocketSetUpFaults)
{
	// The file as the compiler named it, relative to the source tree or the build directory.
	const std::string file = "src/channelprotocol/ConnecterManager.cpp\n";
	// Each fault ends the process, so it runs in a child whose output and exit are checked.
	ChildResult port = RunInChild([] {
		CConnecterManager manager(nullptr, nullptr);
		CServiceName name("tcp://127.0.0.1:0");
		manager.Try_Connect(&name);
	});
	EXPECT_TRUE(port.Failed());
	EXPECT_EQ(0u, port.out.find("DesignError:Invalid port in line ")) << port.out;
	EXPECT_NE(std::string::npos, port.out.find(" of file ")) << port.out;
	// The message ends with the source file name and a newline.
	EXPECT_EQ(port.out.size() - file.size(), port.out.rfind(file)) << port.out;

	ChildResult socketFault = RunInChild([] {
		CConnecterManager manager(nullptr, nullptr);
		CServiceName name("tcp://127.0.0.1:1");
		struct rlimit none = {0, 0};
		// With no descriptors allowed, the socket cannot be created.
		setrlimit(RLIMIT_NOFILE, &none);
		manager.Try_Connect(&name);
	});
	EXPECT_TRUE(socketFault.Failed());
	EXPECT_EQ(0u, socketFault.out.find("DesignError:Can not create socket for tcp CClient in line "))
		<< socketFault.out;
	// The fault also writes to stderr, and that output must begin with the prefix shown.
	EXPECT_EQ(0u, socketFault.err.find("GGGGG: ")) << socketFault.err;
}

} // namespace
