// A TLS server for the tests on 127.0.0.1: after the handshake it echoes what it reads, or
// it misbehaves on purpose during the handshake (stalls, hangs up, answers in plain text).
// Each connection runs on a thread of its own; the destructor stops and joins them.
#ifndef ORVEX_TESTS_FRONTS_TESTTLSSERVER_H
#define ORVEX_TESTS_FRONTS_TESTTLSSERVER_H

#include <openssl/ssl.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeers.h"
#include "TestCertificates.h"

enum class TlsServerMode
{
	Echo,              // handshake, then echo every byte
	Stall,             // accept the TCP connection and never answer
	HangUpInHandshake, // read the client's first bytes, then close
	PlainText,         // answer with bytes that are not TLS
	CloseAfterHandshake,
	Relay, // handshake, then relay both ways to a plain TCP port on 127.0.0.1
};

class TestTlsServer
{
public:
	// The identity is used, not kept: the server context holds its own references.
	TestTlsServer(const TestIdentity &identity, TlsServerMode mode = TlsServerMode::Echo, int relayPort = 0);
	~TestTlsServer();

	int Port() const { return m_listener.port; }
	// The server name the last client asked for ("" when none).
	std::string LastServerName();
	int Handshakes() const { return m_handshakes.load(); }

private:
	void Accept();
	void Serve(int fd);
	void Relay(SSL *ssl, int fd);

	SSL_CTX *m_context;
	TlsServerMode m_mode;
	int m_relayPort;
	LoopbackListener m_listener;
	std::atomic<bool> m_stop{false};
	std::atomic<int> m_handshakes{0};
	std::mutex m_lock; // guards m_serverName and m_workers
	std::string m_serverName;
	std::vector<std::thread> m_workers;
	std::thread m_acceptor;
};

#endif
