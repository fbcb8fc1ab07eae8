// A SOCKS 4/4a/5 proxy for the tests, on 127.0.0.1: it speaks the server side of the three
// exchanges, records each request as bytes, connects on to the asked destination (dotted
// addresses or "localhost" only, so nothing leaves the machine) and relays both ways.
// Runs on the loopback server's threads; the test reads the records after the client returns.
#ifndef ORVEX_TESTS_SUPPORT_TESTSOCKSPROXY_H
#define ORVEX_TESTS_SUPPORT_TESTSOCKSPROXY_H

#include <mutex>
#include <string>
#include <vector>

#include "support/LoopbackServer.h"

class TestSocksProxy : public CLoopbackServer
{
public:
	// With a user set, SOCKS 5 clients must authenticate with user and password.
	explicit TestSocksProxy(const std::string &user = "", const std::string &password = "");
	~TestSocksProxy() override;

	// The bytes of each exchange's requests, in order (method request, sub-negotiation,
	// CONNECT for SOCKS 5; the one request, host included, for SOCKS 4/4a).
	std::vector<std::string> Requests();

private:
	void Serve(int client) override;
	bool Serve4(int client, const std::string &head);
	bool Serve5(int client);
	void Record(const std::string &bytes);
	void Relay(int a, int b);

	std::string m_user;
	std::string m_password;
	std::mutex m_lock; // guards m_requests
	std::vector<std::string> m_requests;
};

#endif
