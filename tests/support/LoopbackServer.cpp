#include "support/LoopbackServer.h"

void CLoopbackServer::Start()
{
	m_acceptor = std::thread([this] { Accept(); });
}

void CLoopbackServer::Stop()
{
	m_stop = true;
	if (m_acceptor.joinable())
		m_acceptor.join();
	// Taken out under the lock, joined outside it: a worker may still be starting.
	std::vector<std::thread> workers;
	{
		std::lock_guard<std::mutex> g(m_lock);
		workers.swap(m_workers);
	}
	for (std::thread &t : workers)
		t.join();
}

void CLoopbackServer::Accept()
{
	while (!m_stop) {
		int fd = m_listener.Accept(20);
		if (fd < 0)
			continue;
		m_connections++;
		std::lock_guard<std::mutex> g(m_lock);
		m_workers.emplace_back([this, fd] { Serve(fd); });
	}
}
