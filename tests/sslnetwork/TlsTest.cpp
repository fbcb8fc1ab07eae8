/*
 * Exercises TLS client connections made through the network factory against a local test TLS
 * server whose certificates are issued by a test authority. The fixture clears ORVEX_TLS_CA_FILE
 * and ORVEX_TLS_VERIFY and saves the handshake retry globals around each test, so trust settings
 * and lowered waits never carry from one test into the next. The tests cover trust of a private
 * authority named in the environment, server name indication, refusal of bad certificates, the
 * verify switch, descriptor counts after failures, and what Read and Write return on idle, closed
 * and shared channels.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "sslnetwork/SslChannel.h"
#include "sslnetwork/SslClient.h"
#include "utility/TestHooks.h"
#include "support/ChildProcess.h"
#include "support/LoopbackPeers.h"
#include "support/OpenFds.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestTlsServer.h"

namespace {

// Subject alternative names for issued certificates, valid for both the host name and the loopback
// address, so a test can connect by either and still pass verification.
const char kFrontNames[] = "DNS:localhost,IP:127.0.0.1";

class Tls : public testing::Test
{
protected:
	void SetUp() override
	{
		// Cleared before each test so that a value set by the shell or an earlier test cannot
		// change which certificates are trusted.
		unsetenv("ORVEX_TLS_CA_FILE");
		unsetenv("ORVEX_TLS_VERIFY");
		// Saved here and restored in TearDown, because some tests lower these process-wide
		// handshake settings.
		m_attempts = g_nSslHandshakeAttempts;
		m_wait = g_nSslHandshakeWaitMs;
	}
	void TearDown() override
	{
		unsetenv("ORVEX_TLS_CA_FILE");
		unsetenv("ORVEX_TLS_VERIFY");
		g_nSslHandshakeAttempts = m_attempts;
		g_nSslHandshakeWaitMs = m_wait;
	}
	// Writes the authority certificate as PEM into the temporary directory and points
	// ORVEX_TLS_CA_FILE at it; the final 1 overwrites any value already set.
	void TrustAuthority() { setenv("ORVEX_TLS_CA_FILE", m_authority.WritePem(m_dir.Path()).c_str(), 1); }

	// Connects through the factory chain to host:port; the failure text when refused.
	CChannel *Connect(const std::string &host, int port, std::string *failure = nullptr)
	{
		std::string text = "ssl://" + host + ":" + std::to_string(port);
		CServiceName name(text.c_str());
		CClientBase *base = CNetworkFactory::GetInstance()->CreateClient(&name);
		CChannel *channel = base->Connect(&name);
		// The message is read before the client is deleted; a null message becomes an empty
		// string, so tests can compare text in every case.
		if (failure != nullptr)
			*failure = base->GetErrorMsg() != nullptr ? base->GetErrorMsg() : "";
		// The client is needed only to connect; the returned channel is used on its own
		// afterwards.
		delete base;
		return channel;
	}

	static void Close(CChannel *channel)
	{
		// The connection is ended before the object is deleted.
		channel->Disconnect();
		delete channel;
	}

	CTempDir m_dir;
	TestAuthority m_authority;
	int m_attempts = 0;
	int m_wait = 0;
};

// Both the address and the host name must verify against kFrontNames, and the channel must be the
// SSL kind.
TEST_F(Tls, PrivateAuthorityNamedInTheEnvironmentIsTrusted)
{
	TestTlsServer server(m_authority.Issue(kFrontNames));
	TrustAuthority();
	for (const char *host : {"127.0.0.1", "localhost"}) {
		SCOPED_TRACE(host);
		std::string failure;
		CChannel *channel = Connect(host, server.Port(), &failure);
		ASSERT_NE(nullptr, channel) << failure;
		EXPECT_NE(nullptr, dynamic_cast<CSslChannel *>(channel));
		EXPECT_EQ("over tls", EchoThroughChannel(channel, "over tls"));
		Close(channel);
	}
}

TEST_F(Tls, HostNameGoesOutAsServerNameAndAddressesDoNot)
{
	TestTlsServer server(m_authority.Issue(kFrontNames));
	TrustAuthority();
	CChannel *channel = Connect("localhost", server.Port());
	ASSERT_NE(nullptr, channel);
	EchoThroughChannel(channel, "x");
	// Connecting by name sends that name to the server; connecting by address sends none, so the
	// server records an empty string.
	EXPECT_EQ("localhost", server.LastServerName());
	Close(channel);
	channel = Connect("127.0.0.1", server.Port());
	ASSERT_NE(nullptr, channel);
	EchoThroughChannel(channel, "x");
	EXPECT_EQ("", server.LastServerName());
	Close(channel);
}

TEST_F(Tls, UntrustedExpiredAndWrongHostCertificatesAreRefused)
{
	struct Case
	{
		const char *what;
		TestIdentity identity;
		bool trustAuthority;
	};
	Case cases[] = {
		{"self-signed", SelfSigned(kFrontNames), true},
		{"private authority not named", m_authority.Issue(kFrontNames), false},
		{"expired", m_authority.Issue(kFrontNames, -7200, -3600), true},
		{"not yet valid", m_authority.Issue(kFrontNames, 3600, 7200), true},
		{"other host", m_authority.Issue("DNS:other.example,IP:10.9.9.9"), true},
	};
	// Each case sets its own trust, either writing the authority file or unsetting the variable,
	// so no case inherits the setting of the one before it.
	for (Case &c : cases) {
		SCOPED_TRACE(c.what);
		if (c.trustAuthority)
			TrustAuthority();
		else
			unsetenv("ORVEX_TLS_CA_FILE");
		TestTlsServer server(c.identity);
		for (const char *host : {"127.0.0.1", "localhost"}) {
			std::string failure;
			EXPECT_EQ(nullptr, Connect(host, server.Port(), &failure)) << host;
			// Every cause gives the same message, so the cases are told apart only by the trace.
			EXPECT_EQ("Can not connect to SSL server", failure);
		}
	}
}

// Only the exact value "0" turns verification off; an empty value, "false", "no", "00" and "1" all
// leave it on.
TEST_F(Tls, OnlyVerifyZeroSkipsTheCheck)
{
	const TestIdentity certificate = SelfSigned("DNS:other.example");
	{
		TestTlsServer server(certificate);
		for (const char *value : {"", "false", "no", "00", "1"}) {
			SCOPED_TRACE(value);
			setenv("ORVEX_TLS_VERIFY", value, 1);
			EXPECT_EQ(nullptr, Connect("127.0.0.1", server.Port()));
		}
	}
	// In a child, so that the one warning of the process is seen here whatever ran before.
	// The server starts inside the child: a thread running at the fork could hold a lock
	// the child then waits on for ever.
	ChildResult r = RunInChild([&] {
		TestTlsServer server(certificate);
		setenv("ORVEX_TLS_VERIFY", "0", 1);
		// Two unchecked connections are made, yet stderr must hold exactly one warning line, so
		// the warning appears once per process rather than once per connection.
		for (int i = 0; i < 2; i++) {
			CChannel *channel = Connect("127.0.0.1", server.Port());
			// Exit status 3 makes r.Failed() report the failure to the parent.
			if (channel == nullptr || EchoThroughChannel(channel, "unchecked") != "unchecked")
				_exit(3);
			Close(channel);
		}
	});
	EXPECT_FALSE(r.Failed()) << r.err;
	const std::string warning = "Warning: TLS server certificates are not verified (ORVEX_TLS_VERIFY=0)\n";
	EXPECT_EQ(warning, r.err);
}

// A path that does not exist adds no trust, and verification stays on instead of being dropped.
TEST_F(Tls, UnreadableAuthorityFileTrustsNothingExtra)
{
	TestTlsServer server(m_authority.Issue(kFrontNames));
	setenv("ORVEX_TLS_CA_FILE", (m_dir.Path() + "/missing.pem").c_str(), 1);
	EXPECT_EQ(nullptr, Connect("127.0.0.1", server.Port()));
}

TEST_F(Tls, MisbehavingServersEndTheAttemptCleanly)
{
	struct Case
	{
		TlsServerMode mode;
		const char *failure;
		int waitMs; // of each of the 5 waits for the server
	} cases[] = {
		{TlsServerMode::Stall, "Connect to SSL server timeout", 200},
		// Long enough for a loaded machine to schedule the server's misbehaviour.
		{TlsServerMode::HangUpInHandshake, "Can not connect to SSL server", 2000},
		{TlsServerMode::PlainText, "Can not connect to SSL server", 2000},
	};
	TrustAuthority();
	TestIdentity identity = m_authority.Issue(kFrontNames);
	for (const Case &c : cases) {
		SCOPED_TRACE(c.failure);
		// The bounded waits cap the attempt: Stall waits at most 5 × 200 ms = 1 s, the others at
		// most 5 × 2000 ms = 10 s, both under the 15 s check below.
		g_nSslHandshakeAttempts = 5;
		g_nSslHandshakeWaitMs = c.waitMs;
		// Counted before the server exists and compared after it is destroyed, so only descriptors
		// left by the client can make a difference.
		int before = CountOpenSockets();
		{
			TestTlsServer server(identity, c.mode);
			auto start = std::chrono::steady_clock::now();
			std::string failure;
			EXPECT_EQ(nullptr, Connect("127.0.0.1", server.Port(), &failure));
			EXPECT_EQ(c.failure, failure);
			// The lowered waits apply (at most 5 of 2 s), not the default 31 of 1 s; the bound
			// is loose so that a loaded machine does not fail it.
			EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
		}
		// The server's own descriptors are gone with it; what is left would be ours.
		EXPECT_EQ(before, CountOpenSockets());
	}
}

// CreateChannel on a descriptor that is already connected runs the handshake on it, keeps the same
// descriptor as the select id, and closes it on Close.
TEST_F(Tls, HandshakeRunsOnAConnectedDescriptor)
{
	TestTlsServer trusted(m_authority.Issue(kFrontNames));
	TrustAuthority();
	std::string good = "ssl://127.0.0.1:" + std::to_string(trusted.Port());
	CServiceName goodName(good.c_str());
	int fd = ConnectLoopback(trusted.Port());
	CChannel *channel = CNetworkFactory::GetInstance()->CreateChannel(&goodName, fd);
	ASSERT_NE(nullptr, channel);
	EXPECT_EQ(fd, channel->GetSelectId());
	EXPECT_EQ("fd", EchoThroughChannel(channel, "fd"));
	Close(channel);
	// F_GETFD returning -1 shows the descriptor is no longer open.
	EXPECT_EQ(-1, fcntl(fd, F_GETFD));
}

TEST_F(Tls, RefusedHandshakesLeakNoDescriptor)
{
	TrustAuthority();
	int before = CountOpenSockets();
	{
		TestTlsServer untrusted(SelfSigned(kFrontNames));
		std::string bad = "ssl://127.0.0.1:" + std::to_string(untrusted.Port());
		CServiceName badName(bad.c_str());
		// Every refused handshake would leave a descriptor behind; a few rounds show it.
		for (int i = 0; i < 5; i++) {
			int fd = ConnectLoopback(untrusted.Port());
			EXPECT_EQ(nullptr, CNetworkFactory::GetInstance()->CreateChannel(&badName, fd));
			// No channel is returned, yet the descriptor is closed: a refused handshake consumes
			// the descriptor it was given.
			EXPECT_EQ(-1, fcntl(fd, F_GETFD));
		}
	}
	EXPECT_EQ(before, CountOpenSockets());
}

// With nothing sent by the peer, Read returns 0 instead of an error, and it keeps doing so across
// repeated calls.
TEST_F(Tls, ReadWithNothingDecryptedIsZero)
{
	TrustAuthority();
	TestTlsServer server(m_authority.Issue(kFrontNames));
	CChannel *channel = Connect("127.0.0.1", server.Port());
	ASSERT_NE(nullptr, channel);
	char buf[64];
	for (int i = 0; i < 5; i++) {
		EXPECT_EQ(0, channel->Read(sizeof(buf), buf));
		usleep(5000);
	}
	Close(channel);
}

TEST_F(Tls, ReadFromAClosedPeerIsMinusOne)
{
	TrustAuthority();
	TestTlsServer server(m_authority.Issue(kFrontNames), TlsServerMode::CloseAfterHandshake);
	CChannel *channel = Connect("127.0.0.1", server.Port());
	ASSERT_NE(nullptr, channel);
	char buf[64];
	int n = 0;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
	// Polls for up to 3 s until Read stops returning 0; a peer that closed after the handshake
	// must give -1.
	while ((n = channel->Read(sizeof(buf), buf)) == 0 && std::chrono::steady_clock::now() < deadline)
		usleep(5000);
	EXPECT_EQ(-1, n);
	Close(channel);
}

TEST_F(Tls, WritesAfterThePeerWentFailWithoutSignal)
{
	TrustAuthority();
	TestTlsServer server(m_authority.Issue(kFrontNames), TlsServerMode::CloseAfterHandshake);
	CChannel *channel = Connect("127.0.0.1", server.Port());
	ASSERT_NE(nullptr, channel);
	std::string block(4096, 'w');
	int result = 0;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
	// Writes go on until one fails or 3 s pass; the process must still be running to see -1, so no
	// write may end it with a signal.
	while (result >= 0 && std::chrono::steady_clock::now() < deadline) {
		result = channel->Write(static_cast<int>(block.size()), &block[0]);
		usleep(2000);
	}
	EXPECT_EQ(-1, result);
	Close(channel);
}

TEST_F(Tls, ReaderAndWriterThreadsShareOneConnection)
{
	TrustAuthority();
	TestTlsServer server(m_authority.Issue(kFrontNames));
	CChannel *channel = Connect("127.0.0.1", server.Port());
	ASSERT_NE(nullptr, channel);
	std::string pattern;
	// A repeating a to z pattern makes any lost, doubled or reordered byte show in the final
	// comparison.
	for (int i = 0; i < 200000; i++)
		pattern.push_back(static_cast<char>('a' + i % 26));
	std::thread writer([&] {
		size_t sent = 0;
		auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (sent < pattern.size() && std::chrono::steady_clock::now() < deadline) {
			// At most 1000 bytes per call; Write may take fewer, and sent advances only by what it
			// returned.
			size_t chunk = std::min<size_t>(1000, pattern.size() - sent);
			int n = channel->Write(static_cast<int>(chunk), &pattern[sent]);
			if (n < 0)
				return;
			sent += n;
			if (n == 0)
				usleep(500);
		}
	});
	std::string back;
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (back.size() < pattern.size() && std::chrono::steady_clock::now() < deadline) {
		char buf[4358];
		int n = channel->Read(sizeof(buf), buf);
		if (n < 0)
			break;
		if (n == 0)
			usleep(200);
		// Appending is a no-op when n is 0.
		back.append(buf, n);
	}
	// Joined before comparing, so the writer has finished or given up.
	writer.join();
	// Compared as a boolean so that a failure prints only the received size, not 200000 bytes of
	// text.
	EXPECT_TRUE(back == pattern) << back.size();
	Close(channel);
}

} // namespace
