#include "datastruct/CachedFlow.h"

#include <signal.h>
#include <string.h>

#include <atomic>

#include "event/Thread.h"
#include "event/WakeUp.h"
#include "utility/Errors.h"

// Readers' loops woken after the lock is released; a flow has one or two.
static const size_t WAKE_UPS_OUTSIDE_LOCK = 4;

CCachedFlow::CCachedFlow(bool syncUnderFlow, int maxCached, int blockSize)
	: m_notifyThread(nullptr), m_syncUnderFlow(syncUnderFlow), m_underFlow(nullptr),
	  m_firstId(0), m_maxCached(maxCached), m_blockSize(blockSize > 0 ? blockSize : 1),
	  m_cache(m_blockSize), m_count(0), m_phase(0)
{
	memset(m_index, 0, sizeof(m_index));
	Clear();
}

CCachedFlow::~CCachedFlow()
{
	delete m_underFlow;
	Clear();
}

void CCachedFlow::Clear()
{
	m_count = 0;
	m_firstId = 0;
	for (int i = 0; i < INDEX_BLOCKS; i++) {
		delete[] m_index[i];
		m_index[i] = nullptr;
	}
	m_cache.Clear();
}

pthread_t CCachedFlow::GetNotifyThreadID()
{
	if (m_notifyThread == nullptr)
		return 0;
	return m_notifyThread->GetThreadID();
}

void CCachedFlow::Notify()
{
	SignalNotifyThread();
	// Woken outside the lock: a reader that takes the CPU from us at the write would
	// otherwise wait on the lock until we get it back. The list only grows while the flow
	// lives, so the pointers taken stay good; the rare ones past the copy wake under it.
	CWakeUp *readers[WAKE_UPS_OUTSIDE_LOCK];
	size_t count = 0;
	{
		CLockGuard guard(m_lock);
		for (const std::shared_ptr<CWakeUp> &wakeUp : m_wakeUps) {
			if (count == WAKE_UPS_OUTSIDE_LOCK)
				wakeUp->Wake();
			else
				readers[count++] = wakeUp.get();
		}
	}
	for (size_t i = 0; i < count; i++)
		readers[i]->Wake();
}

void CCachedFlow::SignalNotifyThread()
{
	if (m_notifyThread == nullptr)
		return;
	// Id 0: the thread has not started, and there is no one to wake.
	pthread_t id = GetNotifyThreadID();
	if (id != 0)
		pthread_kill(id, SIGUSR1);
}

void CCachedFlow::WakeReadersNoLock()
{
	for (const std::shared_ptr<CWakeUp> &wakeUp : m_wakeUps)
		wakeUp->Wake();
}

void CCachedFlow::WakeOnAppend(const std::shared_ptr<CWakeUp> &wakeUp)
{
	CLockGuard guard(m_lock);
	for (const std::shared_ptr<CWakeUp> &known : m_wakeUps)
		if (known == wakeUp)
			return;
	m_wakeUps.push_back(wakeUp);
}

int CCachedFlow::GetCount()
{
	CLockGuard guard(m_lock);
	return m_count;
}

uint16_t CCachedFlow::GetCommPhaseNo()
{
	CLockGuard guard(m_lock);
	return m_phase;
}

int CCachedFlow::Get(int id, void *buffer, int length)
{
	CLockGuard guard(m_lock);
	// Numbers that do not exist (yet) are refused rather than looked up in an index block
	// that may not be there.
	if (id < 0 || id >= m_count)
		return -1;
	if (id < m_firstId) {
		if (m_underFlow == nullptr || id >= m_underFlow->GetCount())
			return -1;
		return m_underFlow->Get(id, buffer, length);
	}
	const CEntry &entry = m_index[id >> 16][id & 0xFFFF];
	if (entry.length > length)
		REPORT_RUNTIME_ERROR("Insufficient buffer length while reading CFlow", __LINE__);
	memcpy(buffer, entry.data, static_cast<size_t>(entry.length));
	return entry.length;
}

int CCachedFlow::Append(void *data, int length)
{
	int id = AppendUnnotified(data, length);
	// After the lock is released, so the woken reader does not wait on it at once.
	if (id >= 0)
		Notify();
	return id;
}

int CCachedFlow::AppendUnnotified(void *data, int length)
{
	bool wake = false;
	CLockGuard guard(m_lock);
	return AppendLocked(data, length, wake);
}

int CCachedFlow::AppendNoLock(void *data, int length)
{
	bool wake = false;
	int id = AppendLocked(data, length, wake);
	if (wake) {
		SignalNotifyThread();
		WakeReadersNoLock();
	}
	return id;
}

int CCachedFlow::AppendLocked(void *data, int length, bool &wake)
{
	if (length < 0 || (data == nullptr && length > 0))
		return -1;
	int n = m_count;
	if (n >= INDEX_BLOCKS * INDEX_BLOCK_SIZE)
		return -1;
	if (m_maxCached > 0 && m_count - m_firstId >= m_maxCached) {
		// Only a message that the under flow already holds may leave memory; otherwise it
		// would be lost and its number would read as missing for ever.
		if (m_underFlow != nullptr && m_underFlow->GetCount() <= m_firstId)
			return -1;
		PopFrontNoLock();
	}
	char *place = static_cast<char *>(m_cache.PushBack(data, length));
	CEntry *&block = m_index[n >> 16];
	if (block == nullptr)
		block = new CEntry[INDEX_BLOCK_SIZE];
	block[n & 0xFFFF].data = place;
	block[n & 0xFFFF].length = length;
	m_count = n + 1;
	if (m_syncUnderFlow)
		SyncUnderFlowNoLock(n);
	wake = true;
	return n;
}

bool CCachedFlow::PopFront()
{
	CLockGuard guard(m_lock);
	return PopFrontNoLock();
}

bool CCachedFlow::PopFrontNoLock()
{
	if (m_firstId >= m_count)
		return false;
	CEntry &entry = m_index[m_firstId >> 16][m_firstId & 0xFFFF];
	m_cache.PopFront(entry.length);
	entry.data = nullptr;
	entry.length = 0;
	m_firstId++;
	return true;
}

bool CCachedFlow::Truncate(int count)
{
	CLockGuard guard(m_lock);
	if (m_underFlow == nullptr)
		return true;
	if (!m_underFlow->Truncate(count))
		return false;
	AttachUnderFlowNoLock(m_underFlow);
	return true;
}

void CCachedFlow::SetCommPhaseNo(uint16_t phase)
{
	CLockGuard guard(m_lock);
	if (phase != m_phase) {
		Clear();
		m_phase = phase;
	}
	if (m_underFlow != nullptr)
		m_underFlow->SetCommPhaseNo(phase);
}

const int *CCachedFlow::GetCountPtr()
{
	CLockGuard guard(m_lock);
	return m_underFlow != nullptr ? m_underFlow->GetCountPtr() : nullptr;
}

int CCachedFlow::GetUnderCount()
{
	CLockGuard guard(m_lock);
	return m_underFlow != nullptr ? m_underFlow->GetCount() : -1;
}

int CCachedFlow::SyncUnderFlow(int id)
{
	CLockGuard guard(m_lock);
	return SyncUnderFlowNoLock(id);
}

int CCachedFlow::SyncUnderFlowNoLock(int id)
{
	if (m_underFlow == nullptr || m_underFlow->GetCount() != id || id == m_count)
		return -1;
	if (id < m_firstId || id >= m_count)
		return -1;
	const CEntry &entry = m_index[id >> 16][id & 0xFFFF];
	m_underFlow->Append(entry.data, entry.length);
	return 0;
}

int CCachedFlow::AttachUnderFlow(CFlow *flow)
{
	CLockGuard guard(m_lock);
	return AttachUnderFlowNoLock(flow);
}

int CCachedFlow::AttachUnderFlowNoLock(CFlow *flow)
{
	if (m_underFlow != nullptr && m_underFlow != flow)
		delete m_underFlow;
	m_underFlow = flow;
	m_phase = flow->GetCommPhaseNo();
	Clear();
	char *buffer = new char[m_blockSize];
	int count = flow->GetCount();
	for (int i = 0; i < count; i++) {
		int length = flow->Get(i, buffer, m_blockSize);
		if (length < 0) {
			// The under flow cannot give this message back: keep the numbers right by
			// leaving everything up to it to the under flow.
			Clear();
			m_count = m_firstId = i + 1;
			continue;
		}
		AppendNoLock(buffer, length);
	}
	delete[] buffer;
	return 0;
}
