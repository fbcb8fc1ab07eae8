/*
 * Accepts a package only when its sequence number is one past the counter flow's count, dispatches
 * it without the lock, then counts it. The same lock guards query flow control: AddOneToFlow
 * admits against a cap on unanswered queries and a per-second rate, and the last chain member of a
 * query answer frees the oldest slot.
 */
#include "userapi/OrvexFtdcUserSubscriber.h"

#include "datastruct/Flow.h"
#include "event/Clock.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "userapi/OrvexFtdcUserApiImplBase.h"

static const unsigned short SERIES_DIALOG = 1;
static const unsigned short SERIES_QUERY = 4;

// Only series 1 and 4 are controlled: the query series allows one unanswered query and one per
// second, the dialog series 50 and 100.
COrvexFtdcUserSubscriber::COrvexFtdcUserSubscriber(COrvexFtdcUserApiImplBase *api, CFlow *flow,
						   unsigned short series)
	: m_pApi(api), m_pFlow(flow), m_nSequenceSeries(series),
	  m_bControlled(series == SERIES_DIALOG || series == SERIES_QUERY),
	  m_nMaxOutstanding(series == SERIES_QUERY ? 1 : 50), m_nQueryFreq(series == SERIES_QUERY ? 1 : 100),
	  m_nStaleSeconds(30), m_nAdmittedInSecond(0), m_nCurrentSecond(0), m_pClock(CClock::GetDefault()),
	  m_nResumeType(USER_RESUME_FROM_RECEIVED)
{
}

COrvexFtdcUserSubscriber::~COrvexFtdcUserSubscriber() {}

void COrvexFtdcUserSubscriber::SetCommPhaseNo(unsigned short phase)
{
	CLockGuard guard(m_lock);
	if (m_pFlow != nullptr)
		m_pFlow->SetCommPhaseNo(phase);
}

int COrvexFtdcUserSubscriber::GetReceivedCount()
{
	CLockGuard guard(m_lock);
	return m_pFlow != nullptr ? m_pFlow->GetCount() : 0;
}

void COrvexFtdcUserSubscriber::HandleMessage(CFTDCPackage *package)
{
	{
		CLockGuard guard(m_lock);
		int count = m_pFlow != nullptr ? m_pFlow->GetCount() : 0;
		// Repeats and gaps are dropped unhandled: with a count of 7, only sequence number 8 is
		// taken, and a 7 or a 9 returns at once.
		if (package->m_FTDCHeader.SequenceNumber != static_cast<uint32_t>(count) + 1)
			return;
		// The answer is complete: the next query may go out, even from this answer's
		// own callbacks.
		if (m_nSequenceSeries == SERIES_QUERY && package->m_FTDCHeader.Chain == FTDC_CHAIN_LAST &&
		    !m_outstanding.empty())
			m_outstanding.pop_front();
	}
	// Without the lock: callbacks may issue requests, which take it.
	Dispatch(package);
	// The package is counted only after its callbacks have returned, so the count never covers one
	// not yet dispatched.
	CLockGuard guard(m_lock);
	if (m_pFlow != nullptr)
		m_pFlow->Append(package->Address(), package->Length());
}

void COrvexFtdcUserSubscriber::Dispatch(CFTDCPackage *package)
{
	if (m_pApi != nullptr)
		m_pApi->HandleResponse(package, m_nSequenceSeries);
}

void COrvexFtdcUserSubscriber::MoveTo(int n)
{
	CLockGuard guard(m_lock);
	if (m_pFlow != nullptr)
		m_pFlow->Truncate(n);
}

int COrvexFtdcUserSubscriber::GetResumeType()
{
	CLockGuard guard(m_lock);
	return m_nResumeType;
}

void COrvexFtdcUserSubscriber::SetResumeType(int type)
{
	CLockGuard guard(m_lock);
	m_nResumeType = type;
}

int COrvexFtdcUserSubscriber::GetResumePoint()
{
	CLockGuard guard(m_lock);
	switch (m_nResumeType) {
	case USER_RESUME_FROM_START:
		return 0;
	case USER_RESUME_FROM_NOW:
		return -1;
	default:
		// An unknown type resumes after what was counted: nothing lost, nothing repeated.
		return m_pFlow != nullptr ? m_pFlow->GetCount() : 0;
	}
}

long long COrvexFtdcUserSubscriber::NowSeconds()
{
	// Whole seconds of the monotonic clock, so the rate window and staleness ignore wall-clock
	// changes.
	return static_cast<long long>(m_pClock->GetMonotonicMs() / 1000ULL);
}

int COrvexFtdcUserSubscriber::AddOneToFlow()
{
	if (!m_bControlled)
		return 0;
	long long now = NowSeconds();
	CLockGuard guard(m_lock);
	// Example, dialog series: 50 out, the oldest sent at second 100. At second 125 this returns
	// -2; at second 131, more than 30 seconds on, the oldest is dropped and admission goes on.
	if (!m_outstanding.empty() && m_outstanding.size() >= m_nMaxOutstanding) {
		if (now - m_outstanding.front() <= m_nStaleSeconds)
			return -2;
		// Its answer is taken as lost.
		m_outstanding.pop_front();
	}
	// The rate window is one whole second: a new second restarts the tally at this admission.
	if (now == m_nCurrentSecond) {
		if (m_nAdmittedInSecond >= static_cast<unsigned int>(m_nQueryFreq))
			return -3;
		m_nAdmittedInSecond++;
	} else {
		m_nCurrentSecond = now;
		m_nAdmittedInSecond = 1;
	}
	m_outstanding.push_back(now);
	return 0;
}

void COrvexFtdcUserSubscriber::CancelOneFromFlow()
{
	if (!m_bControlled)
		return;
	CLockGuard guard(m_lock);
	// Removes the newest send time, the one AddOneToFlow just pushed.
	if (!m_outstanding.empty())
		m_outstanding.pop_back();
	if (m_nAdmittedInSecond > 0)
		m_nAdmittedInSecond--;
}

void COrvexFtdcUserSubscriber::CleanControl()
{
	CLockGuard guard(m_lock);
	m_nAdmittedInSecond = 0;
	m_nCurrentSecond = 0;
	m_outstanding.clear();
}

void COrvexFtdcUserSubscriber::SetQueryFreq(int freq)
{
	CLockGuard guard(m_lock);
	m_nQueryFreq = freq;
}

int COrvexFtdcUserSubscriber::GetOutstandingCount()
{
	CLockGuard guard(m_lock);
	return static_cast<int>(m_outstanding.size());
}
