// A name server for the tests on 127.0.0.1: for every connection it reads the request,
// keeps it, and answers with the pieces set up by the test (each after its delay; none while
// the answer is held), then keeps the connection open until the client closes it. Runs on
// the loopback server's threads; HoldAnswer and SetReply from any thread.
#ifndef ORVEX_TESTS_SUPPORT_TESTNAMESERVER_H
#define ORVEX_TESTS_SUPPORT_TESTNAMESERVER_H

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "support/LoopbackServer.h"

struct NsPiece
{
	std::string bytes;
	int delayMs;
};

class TestNameServer : public CLoopbackServer
{
public:
	explicit TestNameServer(std::vector<NsPiece> reply, size_t requestSize = 28);
	~TestNameServer() override;

	std::vector<std::string> Requests();
	// While held, a connection whose request has been read waits before its answer.
	void HoldAnswer(bool hold) { m_holdAnswer = hold; }
	// The answer for the connections answered from now on.
	void SetReply(std::vector<NsPiece> reply);

	// The reply of a name server: kind, count and 6 bytes per front (port low byte first).
	static std::string Reply(int kind, int count, const std::vector<std::pair<std::string, int>> &fronts);

private:
	void Serve(int fd) override;

	std::vector<NsPiece> m_reply;
	size_t m_requestSize;
	std::atomic<bool> m_holdAnswer{false};
	std::mutex m_lock; // guards m_requests and m_reply
	std::vector<std::string> m_requests;
};

#endif
