// A SOCKS 4/4a/5 proxy for the tests, on 127.0.0.1: it speaks the server side of the three
// exchanges, records each request as bytes, connects on to the asked destination (dotted
// addresses or "localhost" only, so nothing leaves the machine) and relays both ways.
// Runs on its own threads; the test reads the records after the client returns.
#ifndef ORVEX_TESTS_FRONTS_TESTSOCKSPROXY_H
#define ORVEX_TESTS_FRONTS_TESTSOCKSPROXY_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeers.h"

class TestSocksProxy
{
public:
	// With a user set, SOCKS 5 clients must authenticate with user and password.
	explicit TestSocksProxy(const std::string &user = "", const std::string &password = "");
	~TestSocksProxy();

	int Port() const { return m_listener.port; }
	// The bytes of each exchange's requests, in order (method request, sub-negotiation,
	// CONNECT for SOCKS 5; the one request, host included, for SOCKS 4/4a).
	std::vector<std::string> Requests();
	int Connections() const { return m_connections.load(); }

private:
	void Accept();
	void Serve(int client);
	bool Serve4(int client, const std::string &head);
	bool Serve5(int client);
	void Record(const std::string &bytes);
	static void Relay(int a, int b, std::atomic<bool> &stop);

	std::string m_user;
	std::string m_password;
	LoopbackListener m_listener;
	std::atomic<bool> m_stop{false};
	std::atomic<int> m_connections{0};
	std::mutex m_lock; // guards m_requests and m_workers
	std::vector<std::string> m_requests;
	std::vector<std::thread> m_workers;
	std::thread m_acceptor;
};

#endif
