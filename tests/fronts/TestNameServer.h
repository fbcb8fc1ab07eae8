// A name server for the tests on 127.0.0.1: for every connection it reads the request,
// keeps it, and answers with the pieces set up by the test (each after its delay), then
// keeps the connection open until the client closes it. Runs on its own threads.
#ifndef ORVEX_TESTS_FRONTS_TESTNAMESERVER_H
#define ORVEX_TESTS_FRONTS_TESTNAMESERVER_H

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "LoopbackPeers.h"

struct NsPiece
{
	std::string bytes;
	int delayMs;
};

class TestNameServer
{
public:
	explicit TestNameServer(std::vector<NsPiece> reply, size_t requestSize = 28);
	~TestNameServer();

	int Port() const { return m_listener.port; }
	int Connections() const { return m_connections.load(); }
	std::vector<std::string> Requests();

	// The reply of a name server: kind, count and 6 bytes per front (port low byte first).
	static std::string Reply(int kind, int count, const std::vector<std::pair<std::string, int>> &fronts);

private:
	void Accept();
	void Serve(int fd);

	std::vector<NsPiece> m_reply;
	size_t m_requestSize;
	LoopbackListener m_listener;
	std::atomic<bool> m_stop{false};
	std::atomic<int> m_connections{0};
	std::mutex m_lock; // guards m_requests and m_workers
	std::vector<std::string> m_requests;
	std::vector<std::thread> m_workers;
	std::thread m_acceptor;
};

#endif
