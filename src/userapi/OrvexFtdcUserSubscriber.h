// Receiver of one incoming series (1 dialog, 2 private, 3 public, 4 query): accepts only
// the next sequence number, hands the package to the user API's dispatcher, then counts it
// in its counter flow. Also keeps the query flow control of its series (series 1 and 4).
// HandleMessage, MoveTo and SetCommPhaseNo run on the API reactor thread; the flow-control
// and resume calls on program threads under the API lock. Its lock guards the count, the
// resume type and the flow-control state; it is never held while dispatching. The API
// object and the counter flow are not owned.
#ifndef ORVEX_USERAPI_ORVEXFTDCUSERSUBSCRIBER_H
#define ORVEX_USERAPI_ORVEXFTDCUSERSUBSCRIBER_H

#include <deque>

#include "event/Mutex.h"
#include "ftdcprotocol/FTDCSubscriber.h"

class CClock;
class CFlow;
class COrvexFtdcUserApiImplBase;

// Resume types of ORVEX_TE_RESUME_TYPE: from the trading day's start, after what was
// counted, or with new packages only.
const int USER_RESUME_FROM_START = 0;
const int USER_RESUME_FROM_RECEIVED = 1;
const int USER_RESUME_FROM_NOW = 2;

class COrvexFtdcUserSubscriber : public CFTDCSubscriber
{
public:
	// flow may be null (nothing counted). Reads the default clock now.
	COrvexFtdcUserSubscriber(COrvexFtdcUserApiImplBase *api, CFlow *flow, unsigned short series);
	~COrvexFtdcUserSubscriber() override;

	void SetCommPhaseNo(unsigned short phase) override;
	unsigned short GetSequenceSeries() override { return m_nSequenceSeries; }
	// The counter flow's count; 0 without a flow. Any thread.
	int GetReceivedCount() override;
	void HandleMessage(CFTDCPackage *package) override;

	// Sets the count (the front resumes the series after n).
	void MoveTo(int n);
	int GetResumeType();
	void SetResumeType(int type);
	// Where the login asks the front to resume: 0, the count, or -1. Any thread.
	int GetResumePoint();

	// Admission of one query: 0, -2 (the most unanswered queries are out) or -3 (this
	// second's rate is used up). Series without flow control admit everything.
	int AddOneToFlow();
	// Takes back the admission just granted, for a query that could not be queued.
	void CancelOneFromFlow();
	void CleanControl();
	void SetQueryFreq(int freq);

	int GetOutstandingCount();

protected:
	// The dispatch of an accepted package; the user API's HandleResponse.
	virtual void Dispatch(CFTDCPackage *package);

private:
	long long NowSeconds();

	COrvexFtdcUserApiImplBase *m_pApi;
	CFlow *m_pFlow;
	unsigned short m_nSequenceSeries;
	bool m_bControlled;
	unsigned int m_nMaxOutstanding;
	int m_nQueryFreq;
	long long m_nStaleSeconds;
	// Send times (monotonic seconds) of the unanswered queries, oldest first.
	std::deque<long long> m_outstanding;
	unsigned int m_nAdmittedInSecond;
	long long m_nCurrentSecond;
	CClock *m_pClock;
	// A mutex: it is held across the counter flow's file write, and program threads asking
	// for flow control meet the API thread here.
	CSpinMutex m_lock;
	int m_nResumeType;
};

#endif
