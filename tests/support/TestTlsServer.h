// A TLS server for the tests on 127.0.0.1: after the handshake it echoes what it reads, or
// it misbehaves on purpose during the handshake (stalls, hangs up, answers in plain text).
// Each connection runs on a worker thread of the loopback server; the destructor stops and
// joins them.
#ifndef ORVEX_TESTS_SUPPORT_TESTTLSSERVER_H
#define ORVEX_TESTS_SUPPORT_TESTTLSSERVER_H

#include <openssl/ssl.h>

#include <atomic>
#include <mutex>
#include <string>

#include "support/LoopbackServer.h"
#include "support/TestCertificates.h"

enum class TlsServerMode
{
	Echo,              // handshake, then echo every byte
	Stall,             // accept the TCP connection and never answer
	HangUpInHandshake, // read the client's first bytes, then close
	PlainText,         // answer with bytes that are not TLS
	CloseAfterHandshake,
	Relay, // handshake, then relay both ways to a plain TCP port on 127.0.0.1
};

class TestTlsServer : public CLoopbackServer
{
public:
	// The identity is used, not kept: the server context holds its own references.
	TestTlsServer(const TestIdentity &identity, TlsServerMode mode = TlsServerMode::Echo, int relayPort = 0);
	~TestTlsServer() override;

	// The server name the last client asked for ("" when none).
	std::string LastServerName();
	int Handshakes() const { return m_handshakes.load(); }

private:
	void Serve(int fd) override;
	void Relay(SSL *ssl, int fd);

	SSL_CTX *m_context;
	TlsServerMode m_mode;
	int m_relayPort;
	std::atomic<int> m_handshakes{0};
	std::mutex m_lock; // guards m_serverName
	std::string m_serverName;
};

#endif
