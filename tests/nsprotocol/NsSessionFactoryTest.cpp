/*
 * Tests the name-server phase of the session factory, using NsHarness, test name servers, loopback
 * listeners and closed ports, with a clock moved by hand. On Start the factory connects to the
 * registered name server and sends the registered user information as its request. It then
 * replaces its fronts with those in the reply and leaves the phase to connect to a front. Failed
 * fronts, the 3 s reply time-out and the 5 s wait before asking again move it between the name
 * server and the fronts. The harness exposes atomic counters (connected, failures,
 * nameServerSessions) that tests poll with WaitFor. State held inside the factory is read on the
 * reactor thread through h.thread.Run.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "support/FactoryHarness.h"
#include "support/LoopbackPeers.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestNameServer.h"
#include "support/TestSocksProxy.h"
#include "support/TestTlsServer.h"
#include "utility/TestHooks.h"
#include "support/Hex.h"

namespace {

// Loopback service names, used both to register locations and to compare Fronts.
std::string Tcp(int port)
{
	return "tcp://127.0.0.1:" + std::to_string(port);
}

// The 28-byte user information: broker id (11), user id (16), login mode (1).
std::string UserInfo()
{
	// Zero-filled so each field's unused bytes stay 0: broker id at 0, user id at 11, login mode
	// in the last byte at 27 (11 + 16).
	std::string info(28, '\0');
	memcpy(&info[0], "9999", 4);
	memcpy(&info[11], "trader01", 8);
	info[27] = '1';
	return info;
}

// Reads the factory's state on the main reactor's thread.
bool InPhase(NsHarness &h)
{
	bool phase = false;
	h.thread.Run([&] { phase = h.factory->IsNameServerPhase(); });
	return phase;
}

int FailureCount(NsHarness &h)
{
	int n = 0;
	// This is the factory's own count. It can run ahead of the harness's failures counter: the
	// front-fallback test sees 2 here against 1 there.
	h.thread.Run([&] { n = h.factory->GetFailureCount(); });
	return n;
}

TEST(NsSessionFactory, ReplyReplacesTheFrontsAndTheSessionFollows)
{
	LoopbackListener front;
	ClosedPort registered;
	// Kind 7 is neither 0 nor 2, so it is TCP; one front points at the listener.
	TestNameServer ns({{TestNameServer::Reply(7, 1, {{"127.0.0.1", front.port}}), 0}});
	NsHarness h;
	// The registered front is a closed port. Because the reply replaces it, no failure is ever
	// counted.
	h.factory->RegisterConnecter(Tcp(registered.port).c_str());
	h.factory->RegisterNameServer(Tcp(ns.Port()).c_str());
	std::string info = UserInfo();
	h.factory->RegisterNsvcUserInfo(info.data(), static_cast<int>(info.size()));
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	EXPECT_EQ((std::vector<std::string>{Tcp(front.port)}), h.factory->Fronts());
	ASSERT_EQ(1u, ns.Requests().size());
	// Compared as hex so a mismatch shows every byte, zero padding included.
	EXPECT_EQ(ToHex(info.data(), info.size()), ToHex(ns.Requests()[0].data(), ns.Requests()[0].size()));
	EXPECT_FALSE(InPhase(h));
	// The program's own front was replaced: it is never tried.
	EXPECT_EQ(0, h.factory->failures.load());
}

TEST(NsSessionFactory, ReplyInPiecesGivesTheSameFronts)
{
	LoopbackListener a, b;
	std::string reply = TestNameServer::Reply(1, 2, {{"127.0.0.1", a.port}, {"127.0.0.1", b.port}});
	// The reply is 14 bytes. The cuts fall inside the header, right after it, inside each entry,
	// and one byte before the end.
	for (size_t cut : {1u, 2u, 5u, 9u, 13u}) {
		SCOPED_TRACE(cut);
		TestNameServer ns({{reply.substr(0, cut), 0}, {reply.substr(cut), 30}});
		NsHarness h;
		h.factory->RegisterNameServer(Tcp(ns.Port()).c_str());
		h.factory->Start();
		ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
		EXPECT_EQ((std::vector<std::string>{Tcp(a.port), Tcp(b.port)}), h.factory->Fronts());
		std::vector<std::string> requests = ns.Requests();
		ASSERT_EQ(1u, requests.size());
		// Nothing registered: nothing sent.
		EXPECT_EQ("", requests[0]);
	}
}

TEST(NsSessionFactory, SilentNameServerIsAskedAgainAfterTheReplyTimeout)
{
	// With an empty script, the server accepts the connection but never answers.
	TestNameServer ns({}, 0);
	NsHarness h;
	h.factory->RegisterNameServer(Tcp(ns.Port()).c_str());
	h.factory->Start();
	// The reply time-out starts when the main thread has the session, which may be well after
	// the name server counted the connection.
	ASSERT_TRUE(WaitFor([&] { return h.factory->nameServerSessions.load() == 1; }));
	ASSERT_TRUE(WaitFor([&] { return ns.Connections() == 1; }));
	// Ten milliseconds short of the reply time-out, so nothing changes yet.
	h.Advance(2990);
	usleep(30000);
	EXPECT_EQ(1, ns.Connections());
	h.Advance(10); // the 3 s reply time-out ends the exchange; the phase goes on
	// Still inside the 5 s wait that follows the end of the exchange.
	h.Advance(4990);
	usleep(30000);
	EXPECT_EQ(1, ns.Connections());
	EXPECT_TRUE(InPhase(h));
	// This completes the 5 s wait, so the name server is connected again.
	h.Advance(10);
	ASSERT_TRUE(WaitFor([&] { return ns.Connections() == 2; }));
	EXPECT_TRUE(h.factory->Fronts().empty());
}

TEST(NsSessionFactory, OneHeaderByteThenSilenceStillEndsTheExchange)
{
	// Only the kind byte is sent; the count never arrives.
	TestNameServer ns({{std::string(1, '\x07'), 0}}, 0);
	NsHarness h;
	h.factory->RegisterNameServer(Tcp(ns.Port()).c_str());
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return ns.Connections() == 1; }));
	// The reply time-out starts when the factory takes the channel, which may come after the
	// server counted the connection: the clock moves on until the exchange ends and the name
	// server is asked again.
	for (int second = 0; second < 60 && ns.Connections() < 2; second++) {
		h.Advance(1000);
		WaitFor([&] { return ns.Connections() == 2; }, 200);
	}
	ASSERT_EQ(2, ns.Connections());
	EXPECT_TRUE(InPhase(h));
}

TEST(NsSessionFactory, NameServerFrontsFrontsNameServer)
{
	ClosedPort dead;
	// The only front in the reply is a closed port.
	TestNameServer ns({{TestNameServer::Reply(7, 1, {{"127.0.0.1", dead.port}}), 0}});
	NsHarness h;
	h.factory->RegisterNameServer(Tcp(ns.Port()).c_str());
	h.factory->Start();
	// The end of the exchange counts as the first failure and starts a front attempt.
	ASSERT_TRUE(WaitFor([&] { return h.factory->failures.load() == 1; }));
	EXPECT_EQ(1, ns.Connections());
	EXPECT_EQ(2, FailureCount(h));
	// After the 5 s wait, the factory is asked to move on.
	h.Advance(5000);
	// The third failure goes back to the name server at once.
	ASSERT_TRUE(WaitFor([&] { return ns.Connections() == 2; }));
	EXPECT_EQ(2, h.factory->failures.load());
	ASSERT_TRUE(WaitFor([&] { return h.factory->failures.load() == 3; }));
	EXPECT_EQ(2, ns.Connections());
}

TEST(NsSessionFactory, UnreachableNameServerIsRetriedEveryFiveSeconds)
{
	// Nothing listens here. Each 5 s step adds one failure while the factory stays in the
	// name-server phase.
	ClosedPort ns;
	NsHarness h;
	h.factory->RegisterNameServer(Tcp(ns.port).c_str());
	h.factory->Start();
	for (int i = 1; i <= 3; i++) {
		ASSERT_TRUE(WaitFor([&] { return h.factory->failures.load() == i; }));
		EXPECT_TRUE(InPhase(h));
		h.Advance(5000);
	}
}

TEST(NsSessionFactory, UdpKindOversizeAndGarbageRepliesKeepTheProcessRunning)
{
	// 0x7F 00 00 01 with port 0 keeps every front on loopback and unconnectable.
	std::string loopbackPortZero = std::string("\x7F\x00\x00\x01\x00\x00", 6);
	// Header kind 1 with count 127, then six-byte entries until past 5000 bytes: 2 + 6·834 = 5006.
	// The first 4096 bytes give (4096 − 2) / 6 = 682 entries.
	std::string oversize = std::string("\x01\x7F", 2);
	while (oversize.size() < 5000)
		oversize += loopbackPortZero;
	std::mt19937 rng(99);
	std::string garbage(3000, '\0');
	for (char &c : garbage)
		c = static_cast<char>(rng());
	struct Case
	{
		const char *what;
		std::string reply;
		size_t frontsAtLeast;
	} cases[] = {
		{"udp kind", TestNameServer::Reply(0, 2, {{"127.0.0.1", 1}, {"127.0.0.1", 2}}), 0},
		// The first 4096 bytes arrive as one piece: 682 entries, far more than announced.
		{"oversize", oversize, 682},
		{"garbage", garbage, 1},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.what);
		TestNameServer ns({{c.reply, 0}}, 0);
		NsHarness h;
		h.factory->RegisterNameServer(Tcp(ns.Port()).c_str());
		// Stderr is captured so output produced while reading these replies stays out of the test
		// log; it is discarded after the wait.
		testing::internal::CaptureStderr();
		h.factory->Start();
		// The wait ends on either outcome, so a connection would show up in the checks below
		// instead of as a time-out.
		ASSERT_TRUE(WaitFor([&] { return h.factory->failures.load() >= 1 || h.factory->connected.load() > 0; }));
		testing::internal::GetCapturedStderr();
		EXPECT_GE(h.factory->Fronts().size(), c.frontsAtLeast);
		EXPECT_EQ(0, h.factory->connected.load());
		for (const std::string &f : h.factory->Fronts())
			EXPECT_EQ(0u, f.find("tcp://")) << f;
	}
}

TEST(NsSessionFactory, FrontsOfAProxiedNameServerGoThroughTheSameProxy)
{
	LoopbackListener front;
	TestNameServer ns({{TestNameServer::Reply(2, 1, {{"127.0.0.1", front.port}}), 0}});
	TestSocksProxy proxy("u", "p");
	NsHarness h;
	// The name server is reached through the SOCKS5 proxy with credentials u:p.
	std::string viaProxy = "socks5://127.0.0.1:" + std::to_string(ns.Port()) + "/u:p@127.0.0.1:" +
	                       std::to_string(proxy.Port());
	h.factory->RegisterNameServer(viaProxy.c_str());
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	std::string expected = "socks5://127.0.0.1:" + std::to_string(front.port) + "/u:p@127.0.0.1:" +
	                       std::to_string(proxy.Port());
	EXPECT_EQ((std::vector<std::string>{expected}), h.factory->Fronts());
	// Two proxy connections: one for the name server and one for the front that inherited the
	// proxy.
	EXPECT_EQ(2, proxy.Connections());
}

TEST(NsSessionFactory, TlsKindReachesATlsFront)
{
	CTempDir dir;
	TestAuthority authority;
	setenv("ORVEX_TLS_CA_FILE", authority.WritePem(dir.Path()).c_str(), 1);
	TestTlsServer front(authority.Issue("IP:127.0.0.1"));
	TestNameServer ns({{TestNameServer::Reply(2, 1, {{"127.0.0.1", front.Port()}}), 0}});
	{
		// The harness is scoped so the factory is gone before the variable is unset.
		NsHarness h;
		h.factory->RegisterNameServer(Tcp(ns.Port()).c_str());
		h.factory->Start();
		ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
		EXPECT_EQ((std::vector<std::string>{"ssl://127.0.0.1:" + std::to_string(front.Port())}),
		          h.factory->Fronts());
		EXPECT_TRUE(WaitFor([&] { return front.Handshakes() == 1; }));
	}
	unsetenv("ORVEX_TLS_CA_FILE");
}

TEST(NsSessionFactory, UserInformationLongerThanItsBufferIsRefused)
{
	NsHarness h;
	std::string tooLong(65, 'x');
	// Both registrations are refused: 65 bytes is too long and −1 is a negative length.
	h.factory->RegisterNsvcUserInfo(tooLong.data(), 65);
	std::string info = UserInfo();
	h.factory->RegisterNsvcUserInfo(info.data(), -1);
	TestNameServer ns({}, 1);
	h.factory->RegisterNameServer(Tcp(ns.Port()).c_str());
	h.factory->Start();
	ASSERT_TRUE(WaitFor([&] { return ns.Requests().size() == 1; }));
	// Since nothing was registered, the request the name server received is empty.
	EXPECT_EQ("", ns.Requests()[0]);
}

} // namespace
