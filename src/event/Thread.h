// Base of every thread the libraries start: Create starts _ThreadEntry on a new thread,
// which runs InitInstance, Run and ExitInstance there. The object outlives its thread: the
// owner joins before deleting it (the destructor neither stops nor joins).
#ifndef ORVEX_EVENT_THREAD_H
#define ORVEX_EVENT_THREAD_H

#include <pthread.h>

#include <atomic>

class CThread
{
public:
	CThread();
	virtual ~CThread();
	CThread(const CThread &) = delete;
	CThread &operator=(const CThread &) = delete;

	// Starts the thread; false when it could not be created (then nothing runs).
	virtual bool Create();
	// Runs first on the new thread; false skips Run.
	virtual bool InitInstance();
	// Runs on the new thread after Run, or after InitInstance returned false.
	virtual void ExitInstance();
	// The thread's body.
	virtual void Run() = 0;

	// Waits for the thread to end; false when the join fails. Not from the thread itself.
	bool Join();
	// True on the thread this object started. Any thread.
	bool IsCurrentThread() const;
	// The running thread's id, 0 before it has started. Any thread.
	pthread_t GetThreadID() const { return m_IDThread.load(std::memory_order_acquire); }
	void ExitThread() {}

	// Sleeps the calling thread; a signal does not cut the sleep short.
	static void SleepMs(int ms);
	static void OSSleep(int seconds);

	// The new thread's start routine; arg is the CThread.
	static void *_ThreadEntry(void *arg);

private:
	// Written by the new thread before anything else runs there, so that a call from the
	// thread itself is recognised even before Create has returned to its caller.
	std::atomic<pthread_t> m_IDThread;
	pthread_t m_hThread;
};

#endif
