/*
 * Drives the SOCKS 4, 4a and 5 handshake functions against a proxy scripted on a socket pair, and
 * checks the bytes they write, how much they read, their result codes and the text GetProxyInfo
 * returns. It then tests the helpers socket_ready, socks_strlcat and get_tvdiff. After that it
 * tests CSocksClient and CNetworkFactory channels through a test proxy thread to an echo server,
 * and checks that the factory refuses to make a SOCKS server. The fixtures save the global
 * g_nSocksWaitMs, shorten or lengthen it for each test, and clear socksinfo so that no text
 * carries over from an earlier test.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "support/LoopbackPeers.h"
#include "support/TestSocksProxy.h"
#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "socksnetwork/SocksClient.h"
#include "socksnetwork/SocksHandshake.h"
#include "utility/TestHooks.h"
#include "support/ChildProcess.h"
#include "support/Hex.h"
#include "support/OpenFds.h"

namespace {

std::string Bytes(const std::string &hex)
{
	// FromHex skips the spaces, so "05 00" becomes the two raw bytes 0x05 0x00.
	std::vector<unsigned char> v = FromHex(hex);
	return std::string(v.begin(), v.end());
}

std::string HexOf(const std::string &s)
{
	// The expectations show that ToHex writes uppercase pairs separated by single spaces, so n
	// bytes give 3n - 1 characters.
	return ToHex(s.data(), s.size());
}

// A proxy played by the test over a socket pair: its replies are queued before the client
// runs (each reply one record with SOCK_SEQPACKET, so that every write and read of the
// client shows), and what the client sent is collected afterwards.
class ScriptedProxy
{
public:
	explicit ScriptedProxy(int type = SOCK_STREAM)
	{
		// m_fds[0] is the client's end and m_fds[1] is the proxy's end; if socketpair fails, both
		// stay -1 and the destructor closes nothing.
		socketpair(AF_UNIX, type | SOCK_CLOEXEC, 0, m_fds);
		// The client end is non-blocking; with nothing queued, the empty-script case expects
		// SOCKS_READ_TIMEOUT after the fixture's wait.
		fcntl(m_fds[0], F_SETFL, O_NONBLOCK);
		m_type = type;
	}
	~ScriptedProxy()
	{
		if (m_fds[0] >= 0)
			close(m_fds[0]);
		if (m_fds[1] >= 0)
			close(m_fds[1]);
	}
	int ClientFd() const { return m_fds[0]; }
	void Reply(const std::string &hex)
	{
		std::string b = Bytes(hex);
		// With SOCK_SEQPACKET each call is one record, so one client read never takes two replies;
		// with SOCK_STREAM the replies run together into one byte stream.
		send(m_fds[1], b.data(), b.size(), 0);
	}
	void Hangup()
	{
		// Ends the proxy's sending side, so after the queued bytes the client reads end of file
		// instead of waiting for the timeout.
		shutdown(m_fds[1], SHUT_WR);
	}
	// What the client wrote, one hex text per write on SOCK_SEQPACKET.
	std::vector<std::string> Sent()
	{
		std::vector<std::string> out;
		std::string all;
		for (;;) {
			char buf[2048];
			// MSG_DONTWAIT stops the loop at the first read that finds nothing queued, since the
			// client has finished by then.
			ssize_t n = recv(m_fds[1], buf, sizeof(buf), MSG_DONTWAIT);
			if (n <= 0)
				break;
			if (m_type == SOCK_SEQPACKET)
				out.push_back(ToHex(buf, n));
			else
				all.append(buf, n);
		}
		// On a stream socket all writes come back as one hex text, so those tests only check
		// whether anything was sent.
		if (m_type != SOCK_SEQPACKET && !all.empty())
			out.push_back(HexOf(all));
		return out;
	}
	// Bytes the client side has not read.
	std::string Unread()
	{
		char buf[256];
		// One non-blocking read from the client's own end returns what the client left queued
		// after the handshake.
		ssize_t n = recv(m_fds[0], buf, sizeof(buf), MSG_DONTWAIT);
		return n > 0 ? std::string(buf, n) : std::string();
	}

private:
	int m_fds[2] = {-1, -1};
	int m_type;
};

class ShortSocksWait : public testing::Test
{
protected:
	void SetUp() override
	{
		// 300 ms keeps the timeout cases short; socksinfo is emptied so GetProxyInfo starts each
		// test blank.
		m_saved = g_nSocksWaitMs;
		g_nSocksWaitMs = 300;
		socksinfo[0] = '\0';
	}
	void TearDown() override { g_nSocksWaitMs = m_saved; }
	int m_saved = 0;
};

using Socks5 = ShortSocksWait;
using Socks4 = ShortSocksWait;
// These talk to a proxy thread, which a loaded machine may keep from answering within a
// short wait: only the silent proxy's test waits briefly.
class SocksClient : public ShortSocksWait
{
protected:
	void SetUp() override
	{
		ShortSocksWait::SetUp();
		// Replaces the 300 ms wait set by the base class before the test body runs.
		g_nSocksWaitMs = 10000;
	}
};

// Worked out from the SOCKS 5 exchanges: method request 05 01 00 (no user), CONNECT 05 01 00
// 03, length 0x0B, "example.com" in ASCII, port 8080 = 0x1F90.
TEST_F(Socks5, RequestsWithoutCredentialsOfferOnlyNoAuthentication)
{
	ScriptedProxy proxy(SOCK_SEQPACKET);
	proxy.Reply("05 00");
	proxy.Reply("05 00 00 01 7F 00 00 01 1F 90");
	// Empty user and password offer only method 00; the last argument false leaves name resolution
	// to the proxy.
	EXPECT_EQ(SOCKS_OK, socks5_connect(proxy.ClientFd(), "", "", "example.com", 8080, false));
	std::vector<std::string> sent = proxy.Sent();
	ASSERT_EQ(2u, sent.size());
	EXPECT_EQ("05 01 00", sent[0]);
	EXPECT_EQ("05 01 00 03 0B 65 78 61 6D 70 6C 65 2E 63 6F 6D 1F 90", sent[1]);
}

// Worked out by hand: methods 05 02 00 02; sub-negotiation 01, 01 "u" (75), 06 "secret"
// (73 65 63 72 65 74) = 10 bytes; CONNECT to "h" (68) port 443 = 0x01BB.
TEST_F(Socks5, UserAndPasswordGoInTheSubNegotiation)
{
	ScriptedProxy proxy(SOCK_SEQPACKET);
	proxy.Reply("05 02");
	proxy.Reply("01 00");
	proxy.Reply("05 00 00 01 00 00 00 00 00 00");
	EXPECT_EQ(SOCKS_OK, socks5_connect(proxy.ClientFd(), "u", "secret", "h", 443, false));
	std::vector<std::string> sent = proxy.Sent();
	ASSERT_EQ(3u, sent.size());
	EXPECT_EQ("05 02 00 02", sent[0]);
	EXPECT_EQ("01 01 75 06 73 65 63 72 65 74", sent[1]);
	EXPECT_EQ("05 01 00 03 01 68 01 BB", sent[2]);
}

// A local lookup sends the address form: 05 01 00 01, 127.0.0.1, port 80 = 00 50.
TEST_F(Socks5, LocalResolutionSendsTheAddress)
{
	ScriptedProxy proxy(SOCK_SEQPACKET);
	proxy.Reply("05 00");
	proxy.Reply("05 00 00 01 00 00 00 00 00 00");
	// Null credentials behave like empty ones; true resolves the name locally, so the address form
	// 01 is sent.
	EXPECT_EQ(SOCKS_OK, socks5_connect(proxy.ClientFd(), nullptr, nullptr, "127.0.0.1", 80, true));
	std::vector<std::string> sent = proxy.Sent();
	ASSERT_EQ(2u, sent.size());
	EXPECT_EQ("05 01 00 01 7F 00 00 01 00 50", sent[1]);
}

TEST_F(Socks5, BoundAddressIsReadWholeAndNothingBeyond)
{
	// The reply is 4 + 1 + name + 2 bytes (domain), 4 + 16 + 2 (IPv6) or 10 (IPv4); the
	// bytes behind it ("DEST" = 44 45 53 54) are the destination's and must stay unread.
	struct Case
	{
		const char *reply;
	} cases[] = {
		{"05 00 00 03 03 61 62 63 00 50"},
		{"05 00 00 03 0A 61 62 63 64 65 66 67 68 69 6A 00 50"},
		{"05 00 00 04 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 01 00 50"},
		{"05 00 00 01 7F 00 00 01 00 50"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.reply);
		// A stream socket, so the four extra bytes follow the reply directly and stay queued only
		// if the client reads exactly the reply's length.
		ScriptedProxy proxy;
		proxy.Reply("05 00");
		proxy.Reply(std::string(c.reply) + " 44 45 53 54");
		EXPECT_EQ(SOCKS_OK, socks5_connect(proxy.ClientFd(), "", "", "h", 1, false));
		EXPECT_EQ("DEST", proxy.Unread());
	}
}

TEST_F(Socks5, RepliesAreMappedToResultsAndTexts)
{
	struct Case
	{
		// Each row gives the user, the replies to queue, whether the proxy then hangs up, and the
		// expected result and text.
		const char *user;
		std::vector<const char *> replies;
		bool hangup;
		int result;
		const char *info;
	} cases[] = {
		{"", {}, true, SOCKS_FAILED, "Unable to receive initial SOCKS5 response."},
		{"", {"05"}, true, SOCKS_FAILED, "Unable to receive initial SOCKS5 response."},
		{"", {"04 00"}, false, SOCKS_FAILED, "Received invalid version in initial SOCKS5 response."},
		{"", {"05 01"}, false, SOCKS_FAILED, "SOCKS5 GSSAPI per-message authentication is not supported."},
		{"", {"05 FF"}, false, SOCKS_FAILED,
		 "No authentication method was acceptable. (It is quite likely that the SOCKS5 server "
		 "wanted a username/password, since none was supplied to the server on this connection.)"},
		{"u", {"05 FF"}, false, SOCKS_FAILED, "No authentication method was acceptable."},
		{"", {"05 03"}, false, SOCKS_FAILED, "Undocumented SOCKS5 mode attempted to be used by server."},
		{"u", {"05 02"}, true, SOCKS_FAILED, "Unable to receive SOCKS5 sub-negotiation response."},
		{"u", {"05 02", "01 01"}, false, SOCKS_FAILED, "User was rejected by the SOCKS5 server (1 1)."},
		{"", {"05 00", "05 00 00"}, true, SOCKS_FAILED, "Failed to receive SOCKS5 connect request ack."},
		{"", {"05 00", "04 00 00 01 00 00 00 00 00 00"}, false, SOCKS_FAILED,
		 "SOCKS5 reply has wrong version, version should be 5."},
		{"", {"05 00", "05 05 00 01 0A 00 00 01 1F 90"}, false, SOCKS_FAILED,
		 "Can't complete SOCKS5 connection to 10.0.0.1:8080. (5)"},
		{"", {"05 00", "05 00 00 03 0A 61 62 63 64 65 66 67 68 69 6A"}, true, SOCKS_FAILED,
		 "Failed to receive SOCKS5 connect request ack."},
		{"", {"05 00", "05 00 00 04 00 00 00 00 00 00"}, true, SOCKS_FAILED,
		 "Failed to receive SOCKS5 connect request ack."},
		{"", {}, false, SOCKS_READ_TIMEOUT, "SOCKS5 read timeout"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.info);
		// All rows run in one test, so the text is cleared here and not only in SetUp.
		socksinfo[0] = '\0';
		ScriptedProxy proxy;
		for (const char *r : c.replies)
			proxy.Reply(r);
		if (c.hangup)
			proxy.Hangup();
		EXPECT_EQ(c.result, socks5_connect(proxy.ClientFd(), c.user, "p", "h", 80, false));
		EXPECT_STREQ(c.info, GetProxyInfo());
	}
}

TEST_F(Socks5, RefusesCredentialsLongerThan255WithoutSendingAnything)
{
	std::string longText(256, 'x');
	std::string limit(255, 'x');
	for (int which = 0; which < 2; which++) {
		ScriptedProxy proxy;
		// Round 0 makes the user too long and round 1 the password; both must fail before any byte
		// is written.
		const char *user = which == 0 ? longText.c_str() : "u";
		const char *password = which == 0 ? "p" : longText.c_str();
		EXPECT_EQ(SOCKS_FAILED, socks5_connect(proxy.ClientFd(), user, password, "h", 80, false));
		EXPECT_STREQ("SOCKS5 user name or password longer than 255 bytes.", GetProxyInfo());
		EXPECT_TRUE(proxy.Sent().empty());
	}
	// 255 is still sendable: 01 FF <255> FF <255> = 513 bytes.
	ScriptedProxy proxy(SOCK_SEQPACKET);
	proxy.Reply("05 02");
	proxy.Reply("01 00");
	proxy.Reply("05 00 00 01 00 00 00 00 00 00");
	EXPECT_EQ(SOCKS_OK, socks5_connect(proxy.ClientFd(), limit.c_str(), limit.c_str(), "h", 80, false));
	std::vector<std::string> sent = proxy.Sent();
	ASSERT_EQ(3u, sent.size());
	// The sub-negotiation is 1 + 1 + 255 + 1 + 255 = 513 bytes, which is 3 * 513 - 1 = 1538 hex
	// characters.
	EXPECT_EQ(513u * 3 - 1, sent[1].size());
}

TEST_F(Socks5, HostOf256CharactersIsRefusedBeforeSending)
{
	ScriptedProxy proxy;
	std::string host(256, 'h');
	// A SOCKS 5 name length is a single byte, so a 256-character host cannot be encoded and
	// nothing is written.
	EXPECT_EQ(SOCKS_HOST_TOO_LONG, socks5_connect(proxy.ClientFd(), "", "", host.c_str(), 80, false));
	EXPECT_TRUE(proxy.Sent().empty());
}

// Worked out from the SOCKS 4 request: 04 01, port 80 = 00 50, 127.0.0.1 = 7F 00 00 01,
// "bob" = 62 6F 62, terminator 00.
TEST_F(Socks4, RequestCarriesAddressAndUserId)
{
	ScriptedProxy proxy(SOCK_SEQPACKET);
	// 00 5A is the granted reply; the remaining six bytes are not reported in the text.
	proxy.Reply("00 5A 00 00 00 00 00 00");
	EXPECT_EQ(SOCKS_OK, socks4_connect(proxy.ClientFd(), "bob", "127.0.0.1", 80, false));
	std::vector<std::string> sent = proxy.Sent();
	ASSERT_EQ(1u, sent.size());
	EXPECT_EQ("04 01 00 50 7F 00 00 01 62 6F 62 00", sent[0]);
	EXPECT_STREQ("SOCKS4 request granted.\n", GetProxyInfo());
}

// 4a: address 0.0.0.1, empty user id (00), then "front.lan" (66 72 6F 6E 74 2E 6C 61 6E) and
// its terminator; port 1080 = 04 38.
TEST_F(Socks4, FourAPutsTheNameAfterTheUserId)
{
	ScriptedProxy proxy(SOCK_SEQPACKET);
	proxy.Reply("00 5A 00 00 00 00 00 00");
	// A null user sends an empty user id, which is just its 00 terminator.
	EXPECT_EQ(SOCKS_OK, socks4_connect(proxy.ClientFd(), nullptr, "front.lan", 1080, true));
	std::vector<std::string> sent = proxy.Sent();
	ASSERT_EQ(1u, sent.size());
	EXPECT_EQ("04 01 04 38 00 00 00 01 00 66 72 6F 6E 74 2E 6C 61 6E 00", sent[0]);
	EXPECT_STREQ("SOCKS4a request granted.\n", GetProxyInfo());
}

TEST_F(Socks4, FourANameThatWouldPass262BytesGoesInASecondWrite)
{
	// 9 + 200 + 52 + 1 = 262 fits; one more name character does not.
	std::string user(200, 'a');
	for (int extra = 0; extra < 2; extra++) {
		// Round 0 sends 8 + 1 + 200 + 52 + 1 = 262 bytes in one write; in round 1 the 53-character
		// name and its terminator follow as a second write.
		std::string host(52 + extra, 'n');
		ScriptedProxy proxy(SOCK_SEQPACKET);
		proxy.Reply("00 5A 00 00 00 00 00 00");
		EXPECT_EQ(SOCKS_OK, socks4_connect(proxy.ClientFd(), user.c_str(), host.c_str(), 1, true));
		std::vector<std::string> sent = proxy.Sent();
		ASSERT_EQ(extra == 0 ? 1u : 2u, sent.size());
		if (extra == 1) {
			EXPECT_EQ(HexOf(host + std::string(1, '\0')), sent[1]);
		}
	}
}

TEST_F(Socks4, UserIdIsCutAt253Characters)
{
	std::string user(300, 'a');
	ScriptedProxy proxy(SOCK_SEQPACKET);
	proxy.Reply("00 5A 00 00 00 00 00 00");
	EXPECT_EQ(SOCKS_OK, socks4_connect(proxy.ClientFd(), user.c_str(), "127.0.0.1", 1, false));
	std::vector<std::string> sent = proxy.Sent();
	ASSERT_EQ(1u, sent.size());
	// 8 header bytes, 253 user characters and the terminator make 262 bytes, which is 785 hex
	// characters.
	EXPECT_EQ((8u + 253 + 1) * 3 - 1, sent[0].size());
}

TEST_F(Socks4, RepliesAreMappedToResultsAndTexts)
{
	struct Case
	{
		const char *reply;
		bool hangup;
		int result;
		const char *info;
	} cases[] = {
		{"00 5B 1F 90 0A 00 00 01", false, SOCKS_FAILED,
		 "Can't complete SOCKS4 connection to 10.0.0.1:8080. (91), request rejected or failed."},
		{"00 5C 1F 90 0A 00 00 01", false, SOCKS_FAILED,
		 "Can't complete SOCKS4 connection to 10.0.0.1:8080. (92), request rejected because SOCKS "
		 "server cannot connect to identd on the client."},
		{"00 5D 1F 90 0A 00 00 01", false, SOCKS_FAILED,
		 "Can't complete SOCKS4 connection to 10.0.0.1:8080. (93), request rejected because the "
		 "client program and identd report different user-ids."},
		{"00 63 1F 90 0A 00 00 01", false, SOCKS_FAILED,
		 "Can't complete SOCKS4 connection to 10.0.0.1:8080. (99), Unknown."},
		{"04 5A 00 00 00 00 00 00", false, SOCKS_FAILED, ""},
		{"00 5A 00 00 00", true, SOCKS_FAILED, ""},
		{"", false, SOCKS_FAILED, ""},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.reply);
		socksinfo[0] = '\0';
		ScriptedProxy proxy;
		proxy.Reply(c.reply);
		if (c.hangup)
			proxy.Hangup();
		EXPECT_EQ(c.result, socks4_connect(proxy.ClientFd(), "", "127.0.0.1", 80, false));
		EXPECT_STREQ(c.info, GetProxyInfo());
	}
}

bool FailingResolver(const char *, in_addr *)
{
	// Installed through g_pHostResolver; the errno it leaves must come back through
	// GetProxyErrorCode.
	errno = ENOENT;
	return false;
}

TEST_F(Socks4, FailedLookupIsResultOneAndSendsNothing)
{
	ScriptedProxy proxy;
	g_pHostResolver = FailingResolver;
	EXPECT_EQ(SOCKS_RESOLVE_FAILED, socks4_connect(proxy.ClientFd(), "", "front.lan", 80, false));
	EXPECT_EQ(ENOENT, GetProxyErrorCode());
	// Reset before the following check so that later tests use the default resolver.
	g_pHostResolver = nullptr;
	EXPECT_TRUE(proxy.Sent().empty());
}

TEST(SocksHelpers, SocketReadyReportsEachSide)
{
	int sv[2];
	ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
	// socket_ready takes a read descriptor, a write descriptor and a wait in ms, and returns -1
	// when both descriptors are -1.
	EXPECT_EQ(-1, socket_ready(-1, -1, 10));
	EXPECT_EQ(SOCKET_WRITABLE, socket_ready(-1, sv[0], 10));
	// Nothing is queued, so the read side reports 0 both with no wait and after 20 ms.
	EXPECT_EQ(0, socket_ready(sv[0], -1, 0));
	EXPECT_EQ(0, socket_ready(sv[0], -1, 20));
	send(sv[1], "x", 1, 0);
	EXPECT_EQ(SOCKET_READABLE | SOCKET_WRITABLE, socket_ready(sv[0], sv[0], 10));
	close(sv[0]);
	close(sv[1]);
}

TEST(SocksHelpers, SocketReadyFlagsUrgentDataAsException)
{
	LoopbackListener listener;
	int a = ConnectLoopback(listener.port);
	// Uses a TCP loopback connection so that the MSG_OOB byte arrives as urgent data.
	int b = listener.Accept(1000);
	ASSERT_GE(b, 0);
	send(a, "!", 1, MSG_OOB);
	EXPECT_NE(0, socket_ready(b, -1, 1000) & SOCKET_EXCEPTION);
	close(a);
	close(b);
}

TEST(SocksHelpers, StrlcatKeepsTheTerminatorInside)
{
	char buf[8] = "abc";
	// Returns the length it tried to build, 3 + 6 = 9, and keeps 7 characters plus the terminator
	// in the 8 bytes.
	EXPECT_EQ(9u, socks_strlcat(buf, "defghi", sizeof(buf)));
	EXPECT_STREQ("abcdefg", buf);
	char full[4] = {'w', 'x', 'y', 'z'};
	// A buffer with no terminator inside its size is left alone, and the result is size +
	// strlen(src) = 4 + 2.
	EXPECT_EQ(4u + 2, socks_strlcat(full, "ab", sizeof(full)));
	EXPECT_EQ('z', full[3]);
}

TEST(SocksHelpers, TimeDifferenceIsInMilliseconds)
{
	struct timeval newer = {10, 500000}, older = {8, 250000};
	// (10 - 8) * 1000 + (500000 - 250000) / 1000 = 2000 + 250 = 2250.
	EXPECT_EQ(2250, get_tvdiff(newer, older));
	// The test expects get_tvnow to report whole seconds, with tv_usec 0.
	EXPECT_EQ(0, get_tvnow().tv_usec);
}

// --- the client and the factory, against the test proxy and an echo destination ---

std::string Location(const char *type, int dstPort, const std::string &credentials, int proxyPort)
{
	return std::string(type) + "://127.0.0.1:" + std::to_string(dstPort) + "/" + credentials +
	       "127.0.0.1:" + std::to_string(proxyPort);
}

TEST_F(SocksClient, EachVersionReachesTheDestinationThroughTheProxy)
{
	EchoServer echo;
	TestSocksProxy proxy("user", "pass");
	for (const char *type : {"socks4", "socks4a", "socks5"}) {
		SCOPED_TRACE(type);
		CServiceName name(Location(type, echo.Port(), "user:pass@", proxy.Port()).c_str());
		CChannel *channel = CNetworkFactory::GetInstance()->CreateChannel(&name);
		ASSERT_NE(nullptr, channel);
		EXPECT_EQ("through the proxy", EchoThroughChannel(channel, "through the proxy"));
		channel->Disconnect();
		delete channel;
	}
}

TEST_F(SocksClient, HandshakeRunsOnADescriptorConnectedToTheProxy)
{
	EchoServer echo;
	TestSocksProxy proxy;
	CServiceName name(Location("socks5", echo.Port(), "", proxy.Port()).c_str());
	int fd = ConnectLoopback(proxy.Port());
	ASSERT_GE(fd, 0);
	// The descriptor is already connected to the proxy; the channel must use it as its select id
	// instead of opening its own.
	CChannel *channel = CNetworkFactory::GetInstance()->CreateChannel(&name, fd);
	ASSERT_NE(nullptr, channel);
	EXPECT_EQ(fd, channel->GetSelectId());
	EXPECT_EQ("fd form", EchoThroughChannel(channel, "fd form"));
	channel->Disconnect();
	delete channel;
	std::vector<std::string> requests = proxy.Requests();
	// The proxy records two requests, the first being the method request with no credentials
	// offered.
	ASSERT_EQ(2u, requests.size());
	EXPECT_EQ("05 01 00", HexOf(requests[0]));
}

TEST_F(SocksClient, RejectedPasswordClosesTheDescriptorAndSetsTheText)
{
	TestSocksProxy proxy("user", "right");
	CServiceName name(Location("socks5", 1, "user:wrong@", proxy.Port()).c_str());
	int fd = ConnectLoopback(proxy.Port());
	CSocksClient client;
	EXPECT_EQ(nullptr, client.Connect(&name, fd));
	// F_GETFD returning -1 shows that Connect closed the descriptor it was given once the
	// handshake failed.
	EXPECT_EQ(-1, fcntl(fd, F_GETFD));
	ASSERT_NE(nullptr, client.GetErrorMsg());
	std::string text = client.GetErrorMsg();
	EXPECT_EQ(0u, text.find("Proxy connect failed, rtn=2, errno="));
	EXPECT_NE(std::string::npos, text.find("msg=User was rejected by the SOCKS5 server (1 1).\n"));
	// The error text must not contain the password.
	EXPECT_EQ(std::string::npos, text.find("wrong"));
}

TEST_F(SocksClient, FourReplyTextEndsTheFailureText)
{
	// A destination the proxy cannot reach: it answers 91.
	TestSocksProxy proxy;
	CSocksClient client;
	std::string location = "socks4://10.1.2.3:80/127.0.0.1:" + std::to_string(proxy.Port());
	CServiceName target(location.c_str());
	EXPECT_EQ(nullptr, client.Connect(&target));
	std::string text = client.GetErrorMsg();
	EXPECT_NE(std::string::npos,
	          text.find("msg=Can't complete SOCKS4 connection to 0.0.0.0:0. (91), request "
	                    "rejected or failed.\n"));
}

TEST_F(SocksClient, SilentProxyEndsWithReadTimeout)
{
	// Overrides the 10 s wait that SocksClient::SetUp sets, since this listener accepts but never
	// replies.
	g_nSocksWaitMs = 300;
	LoopbackListener silent;
	CServiceName name(Location("socks5", 80, "", silent.port).c_str());
	CSocksClient client;
	auto start = std::chrono::steady_clock::now();
	EXPECT_EQ(nullptr, client.Connect(&name));
	// The lowered wait applies, not the default 30 s.
	EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
	EXPECT_NE(std::string::npos, std::string(client.GetErrorMsg()).find("rtn=4"));
	EXPECT_NE(std::string::npos, std::string(client.GetErrorMsg()).find("SOCKS5 read timeout"));
}

TEST_F(SocksClient, RefusedProxyFailsWithoutLeakingADescriptor)
{
	int port;
	{
		LoopbackListener closed;
		// The listener is closed when this block ends, so connecting to its port is refused.
		port = closed.port;
	}
	CServiceName name(Location("socks5", 80, "", port).c_str());
	int before = CountOpenFds();
	for (int i = 0; i < 50; i++) {
		CSocksClient client;
		EXPECT_EQ(nullptr, client.Connect(&name));
	}
	// Fifty refused attempts with an unchanged descriptor count show that each failed Connect
	// closes its socket.
	EXPECT_EQ(before, CountOpenFds());
}

TEST(SocksFactory, ServesEverySocksNameAndNoServer)
{
	CServiceName five("socks5://127.0.0.1:80/127.0.0.1:1080");
	CClientBase *client = CNetworkFactory::GetInstance()->CreateClient(&five);
	EXPECT_NE(nullptr, dynamic_cast<CSocksClient *>(client));
	delete client;
	// Run in a child process, since CreateServer reports a runtime error there; its output must
	// begin with the expected text.
	ChildResult r = RunInChild([&] { CNetworkFactory::GetInstance()->CreateServer(&five); });
	EXPECT_TRUE(r.Failed());
	EXPECT_EQ(0u, r.out.find("RuntimeError:Can not create socks server! in line "));
}

} // namespace
