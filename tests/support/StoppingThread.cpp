/*
 * The thread receives m_stop, which is declared before m_thread so it exists before the loop
 * starts. Stop sets it and joins.
 */
#include "support/StoppingThread.h"

CStoppingThread::CStoppingThread(const std::function<void(const std::atomic<bool> &stop)> &loop)
	: m_thread([this, loop] { loop(m_stop); })
{
}

CStoppingThread::~CStoppingThread()
{
	Stop();
}

void CStoppingThread::Stop()
{
	m_stop = true;
	if (m_thread.joinable())
		m_thread.join();
}
