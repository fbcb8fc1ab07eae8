#include "event/Thread.h"

#include <errno.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include "utility/Errors.h"

CThread::CThread() : m_IDThread(0), m_hThread(0) {}

CThread::~CThread() {}

bool CThread::Create()
{
	pthread_t handle;
	if (pthread_create(&handle, nullptr, _ThreadEntry, this) != 0)
		return false;
	m_hThread = handle;
	return true;
}

bool CThread::InitInstance() { return true; }

void CThread::ExitInstance() {}

bool CThread::Join()
{
	if (m_hThread == 0)
		return false;
	return pthread_join(m_hThread, nullptr) == 0;
}

bool CThread::IsCurrentThread() const
{
	pthread_t id = m_IDThread.load(std::memory_order_acquire);
	return id != 0 && pthread_equal(id, pthread_self());
}

static void SleepFor(struct timespec ts)
{
	while (nanosleep(&ts, &ts) != 0 && errno == EINTR) {
	}
}

void CThread::SleepMs(int ms)
{
	struct timespec ts;
	ts.tv_sec = ms / 1000;
	ts.tv_nsec = static_cast<long>(ms % 1000) * 1000000L;
	SleepFor(ts);
}

void CThread::OSSleep(int seconds)
{
	struct timespec ts;
	ts.tv_sec = seconds;
	ts.tv_nsec = 0;
	SleepFor(ts);
}

// An error object escaping the thread is fatal. The process ends at once with a failure
// status: exit() would run static destructors under the feet of the other threads, and a
// fatal stop must never look like success.
void *CThread::_ThreadEntry(void *arg)
{
	CThread *thread = static_cast<CThread *>(arg);
	thread->m_IDThread.store(pthread_self(), std::memory_order_release);
	try {
		if (thread->InitInstance())
			thread->Run();
	} catch (CDesignError *error) {
		printf("design error:\n%s\nin file %s, line %d\n", error->GetMsg(), error->GetFile(),
			error->GetLineNo());
		fflush(stdout);
		_exit(1);
	} catch (CRuntimeError *error) {
		printf("runtime error:\n%s\nin file %s, line %d\n", error->GetMsg(), error->GetFile(),
			error->GetLineNo());
		fflush(stdout);
		_exit(1);
	}
	thread->ExitInstance();
	return nullptr;
}
