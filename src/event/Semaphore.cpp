#include "event/Semaphore.h"

#include <errno.h>

CSemaphore::CSemaphore(int initial) { sem_init(&m_sem, 0, static_cast<unsigned int>(initial)); }

CSemaphore::~CSemaphore() { sem_destroy(&m_sem); }

bool CSemaphore::Lock()
{
	// Returning early on EINTR would let a sender leave while the loop still writes the
	// result into the record on its stack.
	for (;;) {
		if (sem_wait(&m_sem) == 0)
			return true;
		if (errno != EINTR)
			return false;
	}
}

bool CSemaphore::UnLock(int *value)
{
	if (sem_post(&m_sem) != 0)
		return false;
	if (value != nullptr)
		sem_getvalue(&m_sem, value);
	return true;
}
