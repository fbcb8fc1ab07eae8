// The outgoing request queue of one session (dialog or query path): program threads append
// whole packages under the API lock, the session's publisher on the API reactor thread
// reads each once and the read package leaves memory at once. At most 10000 packages wait
// unsent. Its own lock (a waiter sleeps, as program threads meet the API thread there)
// guards the queue's bookkeeping; the notify thread is not owned.
#ifndef ORVEX_USERAPI_ORVEXFTDCUSERDIALOGFLOW_H
#define ORVEX_USERAPI_ORVEXFTDCUSERDIALOGFLOW_H

#include <atomic>

#include "datastruct/CachedFlow.h"
#include "event/Mutex.h"

class CThread;

const int USER_DIALOG_FLOW_MAX_WAITING = 10000;

class COrvexFtdcUserDialogFlow : public CCachedFlow
{
public:
	// notifyThread (may be null) gets SIGUSR1 after every append.
	explicit COrvexFtdcUserDialogFlow(CThread *notifyThread);

	// Any thread. The package's number, or -1 (nothing kept) when 10000 wait unsent. The
	// notify thread and the readers' loops hear of it once it is counted.
	int Append(void *data, int length) override;
	// Any thread. Append without telling the notify thread or the readers: for an appender
	// that wakes the reader itself once its own locks are released.
	int AppendUnwoken(void *data, int length);
	// Reactor thread. Reads message id; a message read leaves memory (the oldest one).
	int Get(int id, void *buffer, int length) override;
	bool Truncate(int count) override;
	// Any thread, without the lock.
	int GetCount() override { return m_nCount.load(std::memory_order_acquire); }

	// Packages appended and not yet read. Any thread.
	int GetWaitingCount();

private:
	CSpinMutex m_lock;
	std::atomic<int> m_nCount;
	// Number of the oldest package still in memory; under m_lock.
	int m_nFirstId;
};

#endif
