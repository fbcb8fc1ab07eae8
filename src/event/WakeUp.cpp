#include "event/WakeUp.h"

#include <stdint.h>
#include <sys/eventfd.h>
#include <unistd.h>

CWakeUp::CWakeUp()
	: m_nFd(eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC)), m_bWaiting(false), m_bRequested(false)
{
}

CWakeUp::~CWakeUp()
{
	if (m_nFd >= 0)
		close(m_nFd);
}

// The request is raised before the waiting flag is read, and the loop raises the waiting
// flag before it reads the request (all sequentially consistent): either the loop sees the
// request and does not sleep, or we see it waiting and write. A request already raised has
// done one or the other, so later ones need no system call.
void CWakeUp::Wake()
{
	if (m_bRequested.exchange(true, std::memory_order_seq_cst))
		return;
	if (m_nFd < 0 || !m_bWaiting.load(std::memory_order_seq_cst))
		return;
	uint64_t one = 1;
	ssize_t written = write(m_nFd, &one, sizeof(one));
	(void)written; // a full counter already means "wake up"
}

bool CWakeUp::BeginWait()
{
	m_bWaiting.store(true, std::memory_order_seq_cst);
	return m_bRequested.load(std::memory_order_seq_cst);
}

// Cleared only after the wait, with an exchange: a waker whose request this clears has its
// work seen by the pass that follows (the exchange acquires what it released).
void CWakeUp::EndWait()
{
	m_bWaiting.store(false, std::memory_order_seq_cst);
	m_bRequested.exchange(false, std::memory_order_seq_cst);
}

// One read takes an eventfd's whole count; a second would only find it empty.
void CWakeUp::Drain()
{
	uint64_t count;
	ssize_t n = read(m_nFd, &count, sizeof(count));
	(void)n;
}
