// The accepting side of a test server on 127.0.0.1: a thread accepts connections and
// serves each on a worker thread of its own until Stop, which joins them all. A derived
// server calls Start at the end of its constructor and Stop at the start of its destructor,
// so that no worker runs while its members are built or destroyed.
#ifndef ORVEX_TESTS_SUPPORT_LOOPBACKSERVER_H
#define ORVEX_TESTS_SUPPORT_LOOPBACKSERVER_H

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "support/LoopbackListener.h"

class CLoopbackServer
{
public:
	CLoopbackServer(const CLoopbackServer &) = delete;
	CLoopbackServer &operator=(const CLoopbackServer &) = delete;

	int Port() const { return m_listener.port; }
	// Connections accepted so far.
	int Connections() const { return m_connections.load(); }

protected:
	CLoopbackServer() = default;
	virtual ~CLoopbackServer() { Stop(); }

	void Start();
	// Ends the accept loop and joins every thread; idempotent.
	void Stop();
	bool Stopping() const { return m_stop.load(); }

	// On a worker thread of its own; owns fd and closes it. Returns soon after Stopping().
	virtual void Serve(int fd) = 0;

private:
	void Accept();

	LoopbackListener m_listener;
	std::atomic<bool> m_stop{false};
	std::atomic<int> m_connections{0};
	std::mutex m_lock; // guards m_workers
	std::vector<std::thread> m_workers;
	std::thread m_acceptor;
};

#endif
