// In-memory flow shared by threads: program threads append while a reactor thread reads.
// Every operation but SetNotifyThread, GetNotifyThreadID and Clear holds the flow's lock;
// the NoLock forms are for callers that already hold it. Messages are copied into a
// cache list and found by number through a two-level index. The flow may keep only the
// newest messages in memory and may sit on an under flow, which it owns from
// AttachUnderFlow on. After each append the notify thread (not owned) gets SIGUSR1, so
// the process must handle that signal, and the loops of the readers that asked are woken.
#ifndef ORVEX_DATASTRUCT_CACHEDFLOW_H
#define ORVEX_DATASTRUCT_CACHEDFLOW_H

#include <pthread.h>

#include <memory>
#include <vector>

#include "datastruct/CacheList.h"
#include "datastruct/Flow.h"
#include "event/Mutex.h"

class CThread;
class CWakeUp;

class CCachedFlow : public CFlow
{
public:
	// maxCached 0 or less: no bound. blockSize: the cache list's blocks, and the buffer for
	// reloading from the under flow.
	CCachedFlow(bool syncUnderFlow, int maxCached, int blockSize);
	~CCachedFlow() override;

	int GetCount() override;
	uint16_t GetCommPhaseNo() override;
	// A number below the oldest one in memory comes from the under flow (-1 without one);
	// a number that does not exist gives -1. A buffer shorter than the message is fatal.
	int Get(int id, void *buffer, int length) override;
	// A different phase empties the flow; the phase is passed to the under flow either way.
	void SetCommPhaseNo(uint16_t phase) override;
	// Acts on the under flow only and reloads from it; without one, changes nothing.
	bool Truncate(int count) override;
	// Returns the message's number; -1 when the memory is full and the under flow has not
	// caught up, or when the phase holds all the numbers it can.
	int Append(void *data, int length) override;
	const int *GetCountPtr() override;

	virtual int AttachUnderFlow(CFlow *flow);
	virtual int AttachUnderFlowNoLock(CFlow *flow);
	virtual int AppendNoLock(void *data, int length);

	// Any thread. A reader's loop that looks for new messages only when it passes is woken
	// after each append from now on, for the flow's life; a loop asked for twice is woken once.
	void WakeOnAppend(const std::shared_ptr<CWakeUp> &wakeUp);
	// Not locked: set it before appends start, and clear it before the thread ends
	// (signalling an ended thread is undefined).
	void SetNotifyThread(CThread *thread) { m_notifyThread = thread; }
	// 0 while the thread has not started, or without a notify thread.
	pthread_t GetNotifyThreadID();
	// Drops the oldest message in memory; false when memory holds none.
	bool PopFront();
	int GetUnderCount();
	int SyncUnderFlow(int id);
	// Not locked: under the lock or during construction only.
	void Clear();

	// Numbers below 4096 x 65536 fit the index.
	static const int INDEX_BLOCKS = 4096;
	static const int INDEX_BLOCK_SIZE = 65536;

protected:
	// Appends and tells nobody: for a flow that makes the message readable (counts it) only
	// afterwards and then calls Notify, so that no reader is woken to find nothing.
	int AppendUnnotified(void *data, int length);
	// Signals the notify thread and wakes the readers' loops.
	void Notify();

private:
	struct CEntry
	{
		char *data;
		int length;
	};

	// Appends under a lock the caller holds; tells whether a wake-up is due.
	int AppendLocked(void *data, int length, bool &wake);
	bool PopFrontNoLock();
	int SyncUnderFlowNoLock(int id);
	void SignalNotifyThread();
	void WakeReadersNoLock();

	CThread *m_notifyThread;
	// Guards everything below. A mutex: with a file under flow it is held across the file's
	// reads and writes, and an append may allocate.
	CSpinMutex m_lock;
	std::vector<std::shared_ptr<CWakeUp>> m_wakeUps;
	bool m_syncUnderFlow;
	CFlow *m_underFlow;
	int m_firstId;
	int m_maxCached;
	int m_blockSize;
	CCacheList m_cache;
	int m_count;
	CEntry *m_index[INDEX_BLOCKS];
	uint16_t m_phase;
};

#endif
