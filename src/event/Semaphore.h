// One unnamed process-private POSIX semaphore. A sender of a synchronous event waits on one
// that lives on its own stack; any thread may post it.
#ifndef ORVEX_EVENT_SEMAPHORE_H
#define ORVEX_EVENT_SEMAPHORE_H

#include <semaphore.h>

class CSemaphore
{
public:
	explicit CSemaphore(int initial);
	~CSemaphore();
	CSemaphore(const CSemaphore &) = delete;
	CSemaphore &operator=(const CSemaphore &) = delete;

	// Waits and decrements. A wait interrupted by a signal is resumed (the libraries send
	// SIGUSR1 on purpose), so false means a real failure only.
	bool Lock();
	// Increments; when value is not null, stores the new count there. True on success.
	bool UnLock(int *value = nullptr);

private:
	sem_t m_sem;
};

#endif
