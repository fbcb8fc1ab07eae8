// A lock that program threads share with a reactor thread: a waiter spins for a moment (the
// holder normally leaves within a few hundred nanoseconds) and then sleeps in the kernel, so
// that a holder that has lost its core gets it back instead of every waiter spinning through
// its time slice. Not recursive; holders make no system call. Failing calls are fatal, as
// for the locks of Mutex.h.
#ifndef ORVEX_EVENT_SPINMUTEX_H
#define ORVEX_EVENT_SPINMUTEX_H

#include <errno.h>
#include <pthread.h>

#include "event/Mutex.h"
#include "utility/Errors.h"

class CSpinMutex
{
public:
	CSpinMutex()
	{
		if (pthread_mutex_init(&m_mutex, nullptr) != 0)
			REPORT_DESIGN_ERROR("pthread_mutex_init", __LINE__);
	}
	~CSpinMutex() { pthread_mutex_destroy(&m_mutex); }
	CSpinMutex(const CSpinMutex &) = delete;
	CSpinMutex &operator=(const CSpinMutex &) = delete;

	void Lock()
	{
		for (int i = 0; i < SPIN_TRIES; i++) {
			int rc = pthread_mutex_trylock(&m_mutex);
			if (rc == 0)
				return;
			if (rc != EBUSY)
				CSpinLock::FailLockCall(rc, "pthread_mutex_trylock", __LINE__);
			Pause();
		}
		int rc = pthread_mutex_lock(&m_mutex);
		if (rc != 0)
			CSpinLock::FailLockCall(rc, "pthread_mutex_lock", __LINE__);
	}
	void UnLock()
	{
		int rc = pthread_mutex_unlock(&m_mutex);
		if (rc != 0)
			CSpinLock::FailLockCall(rc, "pthread_mutex_unlock", __LINE__);
	}

private:
	// About a microsecond or two of spinning before the waiter sleeps.
	static const int SPIN_TRIES = 64;

	static void Pause()
	{
#if defined(__x86_64__) || defined(__i386__)
		__builtin_ia32_pause();
#elif defined(__aarch64__)
		asm volatile("yield");
#endif
	}

	pthread_mutex_t m_mutex;
};

// Holds a CSpinMutex for the guard's scope, also when an exception passes through.
class CSpinMutexGuard
{
public:
	explicit CSpinMutexGuard(CSpinMutex &lock) : m_lock(lock) { m_lock.Lock(); }
	~CSpinMutexGuard() { m_lock.UnLock(); }
	CSpinMutexGuard(const CSpinMutexGuard &) = delete;
	CSpinMutexGuard &operator=(const CSpinMutexGuard &) = delete;

private:
	CSpinMutex &m_lock;
};

#endif
