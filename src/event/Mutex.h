// Lock wrappers and their scope guards. Every failing POSIX call is a fatal design error, so
// callers never test a lock result. The line numbers in the reports are fixed.
//
// CSpinLock is not recursive (a thread that takes one it already holds spins for ever): it
// guards a few instructions, never a call that may come back or block. CMutex is recursive,
// because two of its locks are taken again by their holder: a session's send lock (the session
// holds it for a package, and the XMP layer takes it again for each frame it sends) and the
// dispatcher's mutex (an event SendEvent handles inline may send again). The others (a
// channel's log file, a TLS channel's SSL object) are held across blocking calls.
#ifndef ORVEX_EVENT_MUTEX_H
#define ORVEX_EVENT_MUTEX_H

#include <errno.h>
#include <pthread.h>
#include <stdio.h>

#include "utility/Errors.h"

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

class CMutex
{
public:
	CMutex()
	{
		pthread_mutexattr_t attr;
		if (pthread_mutexattr_init(&attr) != 0)
			REPORT_DESIGN_ERROR("pthread_mutexattr_init", 85);
		if (pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) != 0)
			REPORT_DESIGN_ERROR("pthread_mutexattr_settype", 88);
		if (pthread_mutex_init(&m_mutex, &attr) != 0)
			REPORT_DESIGN_ERROR("pthread_mutex_init", 91);
		if (pthread_mutexattr_destroy(&attr) != 0)
			REPORT_DESIGN_ERROR("pthread_mutexattr_destroy", 94);
	}
	~CMutex() { pthread_mutex_destroy(&m_mutex); }
	CMutex(const CMutex &) = delete;
	CMutex &operator=(const CMutex &) = delete;

	void Lock()
	{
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

private:
	pthread_mutex_t m_mutex;
};

// Holds a spin lock for the guard's scope, also when an exception passes through.
class CSpinLockGuard
{
public:
	explicit CSpinLockGuard(CSpinLock &lock) : m_lock(lock) { m_lock.Lock(); }
	~CSpinLockGuard() { m_lock.UnLock(); }
	CSpinLockGuard(const CSpinLockGuard &) = delete;
	CSpinLockGuard &operator=(const CSpinLockGuard &) = delete;

private:
	CSpinLock &m_lock;
};

// Holds a mutex for the guard's scope. The pointer form takes nothing for a null mutex: a
// protocol layer used without a session has no send lock.
class CMutexGuard
{
public:
	explicit CMutexGuard(CMutex &mutex) : m_pMutex(&mutex) { m_pMutex->Lock(); }
	explicit CMutexGuard(CMutex *mutex) : m_pMutex(mutex)
	{
		if (m_pMutex != nullptr)
			m_pMutex->Lock();
	}
	~CMutexGuard()
	{
		if (m_pMutex != nullptr)
			m_pMutex->UnLock();
	}
	CMutexGuard(const CMutexGuard &) = delete;
	CMutexGuard &operator=(const CMutexGuard &) = delete;

private:
	CMutex *m_pMutex;
};

#endif
