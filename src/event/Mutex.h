// Every lock of the library and the one guard that holds them. Every failing POSIX call is a
// fatal design error, so callers never test a lock result. The line numbers in the reports
// are fixed.
//
//   lock         use it when the holder...                   e.g.
//   CSpinLock    does a few loads and stores: no call out,   event queue, a notice pointer
//                no system call, no allocation (leaf)
//   CSpinMutex   does anything else: a send, a file write,   channel write cache, API lock,
//                a wake-up, a callback, an allocation        depth store, request queues,
//                (spins for a moment, then sleeps)           flows, subscriptions, TLS object
//   CMutex       as CSpinMutex, and takes it again           a session's send lock,
//                                                            the dispatcher's mutex
//
// Hold any of them with CLockGuard guard(lock) (or a pointer: null takes nothing). A waiter on
// a CSpinLock burns its core until the holder lets go, so a holder that may lose its core
// (inside the kernel, or in code it does not know) holds a CSpinMutex. The layers below this
// one cannot include it; their three locks are plain mutexes that sleep (the standard-output
// logger's, the monitor registry's, the firmware serials').
//
// Lock order, outer first: the dispatcher's mutex before any other; the API lock, then a
// request queue's lock, then its flow's; the API lock, then a session's send lock, then its
// channel's write cache, then the TLS object or the channel's log lock; the API lock, then a
// subscriber's. The store lock is never taken under the API lock. Nothing is taken under a
// CSpinLock.
#ifndef ORVEX_EVENT_MUTEX_H
#define ORVEX_EVENT_MUTEX_H

#include <errno.h>
#include <pthread.h>
#include <stdio.h>

#include "utility/Errors.h"

// Not recursive: a thread that takes one it already holds spins for ever.
class CSpinLock
{
public:
	CSpinLock()
	{
		if (pthread_spin_init(&m_lock, PTHREAD_PROCESS_PRIVATE) != 0)
			REPORT_DESIGN_ERROR("pthread_spin_init", 23);
	}
	~CSpinLock() { pthread_spin_destroy(&m_lock); }
	CSpinLock(const CSpinLock &) = delete;
	CSpinLock &operator=(const CSpinLock &) = delete;

	void Lock()
	{
		int rc = pthread_spin_lock(&m_lock);
		if (rc != 0)
			FailLockCall(rc, "pthread_spin_lock", 45);
	}
	void UnLock()
	{
		int rc = pthread_spin_unlock(&m_lock);
		if (rc != 0)
			FailLockCall(rc, "pthread_spin_unlock", 66);
	}

	// pthread calls return their error instead of setting errno; perror prints the
	// system's text for it on standard error before the report.
	[[noreturn]] static void FailLockCall(int rc, const char *call, int line)
	{
		errno = rc;
		perror(call);
		REPORT_DESIGN_ERROR(call, line);
	}

private:
	pthread_spinlock_t m_lock;
};

// A waiter tries for a microsecond or two (a holder normally leaves within a few hundred
// nanoseconds) and then sleeps in the kernel until the holder lets go. Not recursive: the
// holder taking it again, or a thread releasing one it does not hold, is fatal.
class CSpinMutex
{
public:
	CSpinMutex() : CSpinMutex(PTHREAD_MUTEX_ERRORCHECK) {}
	~CSpinMutex() { pthread_mutex_destroy(&m_mutex); }
	CSpinMutex(const CSpinMutex &) = delete;
	CSpinMutex &operator=(const CSpinMutex &) = delete;

	void Lock()
	{
		for (int i = 0; i < SPIN_TRIES; i++) {
			if (pthread_mutex_trylock(&m_mutex) == 0)
				return;
			Pause();
		}
		int rc = pthread_mutex_lock(&m_mutex);
		if (rc != 0)
			CSpinLock::FailLockCall(rc, "pthread_mutex_lock", 105);
	}
	void UnLock()
	{
		int rc = pthread_mutex_unlock(&m_mutex);
		if (rc != 0)
			CSpinLock::FailLockCall(rc, "pthread_mutex_unlock", 116);
	}

protected:
	explicit CSpinMutex(int type)
	{
		pthread_mutexattr_t attr;
		if (pthread_mutexattr_init(&attr) != 0)
			REPORT_DESIGN_ERROR("pthread_mutexattr_init", 85);
		if (pthread_mutexattr_settype(&attr, type) != 0)
			REPORT_DESIGN_ERROR("pthread_mutexattr_settype", 88);
		if (pthread_mutex_init(&m_mutex, &attr) != 0)
			REPORT_DESIGN_ERROR("pthread_mutex_init", 91);
		if (pthread_mutexattr_destroy(&attr) != 0)
			REPORT_DESIGN_ERROR("pthread_mutexattr_destroy", 94);
	}

private:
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

// A CSpinMutex that its holder may take again; it is free once every Lock has its UnLock.
class CMutex : public CSpinMutex
{
public:
	CMutex() : CSpinMutex(PTHREAD_MUTEX_RECURSIVE) {}
};

// Holds a lock for the guard's scope, also when an exception passes through. The pointer form
// takes nothing for null: a protocol layer used without a session has no send lock.
template <class TLock>
class CLockGuard
{
public:
	explicit CLockGuard(TLock &lock) : m_pLock(&lock) { m_pLock->Lock(); }
	explicit CLockGuard(TLock *lock) : m_pLock(lock)
	{
		if (m_pLock != nullptr)
			m_pLock->Lock();
	}
	~CLockGuard()
	{
		if (m_pLock != nullptr)
			m_pLock->UnLock();
	}
	CLockGuard(const CLockGuard &) = delete;
	CLockGuard &operator=(const CLockGuard &) = delete;

private:
	TLock *m_pLock;
};

// The name code outside the library knows the spin lock's guard by.
using CSpinLockGuard = CLockGuard<CSpinLock>;

#endif
