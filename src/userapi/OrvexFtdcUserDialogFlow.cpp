#include "userapi/OrvexFtdcUserDialogFlow.h"

static const int DIALOG_FLOW_BLOCK_SIZE = 10000;

COrvexFtdcUserDialogFlow::COrvexFtdcUserDialogFlow(CThread *notifyThread)
	: CCachedFlow(false, USER_DIALOG_FLOW_MAX_WAITING, DIALOG_FLOW_BLOCK_SIZE), m_nCount(0),
	  m_nFirstId(0)
{
	SetNotifyThread(notifyThread);
}

int COrvexFtdcUserDialogFlow::Append(void *data, int length)
{
	int id = AppendUnwoken(data, length);
	// Only once counted: a reader woken earlier would find nothing and sleep again.
	if (id >= 0)
		Notify();
	return id;
}

int COrvexFtdcUserDialogFlow::AppendUnwoken(void *data, int length)
{
	CLockGuard guard(m_lock);
	// Refused rather than making room: the cached flow would drop the oldest unsent one.
	if (m_nCount.load(std::memory_order_relaxed) - m_nFirstId >= USER_DIALOG_FLOW_MAX_WAITING)
		return -1;
	int id = AppendUnnotified(data, length);
	if (id >= 0)
		m_nCount.store(id + 1, std::memory_order_release);
	return id;
}

int COrvexFtdcUserDialogFlow::Get(int id, void *buffer, int length)
{
	CLockGuard guard(m_lock);
	int result = CCachedFlow::Get(id, buffer, length);
	// Only a package actually read may leave: a failed read must not lose one.
	if (result >= 0 && CCachedFlow::PopFront())
		m_nFirstId++;
	return result;
}

bool COrvexFtdcUserDialogFlow::Truncate(int count)
{
	CLockGuard guard(m_lock);
	return CCachedFlow::Truncate(count);
}

int COrvexFtdcUserDialogFlow::GetWaitingCount()
{
	CLockGuard guard(m_lock);
	return m_nCount.load(std::memory_order_relaxed) - m_nFirstId;
}
