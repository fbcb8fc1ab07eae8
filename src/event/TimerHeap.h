// The periodic timers of one dispatcher: a binary min-heap on expiry times relative to a
// base that moves forward about once a day, so that 32-bit millisecond values never
// overflow. Removal only marks nodes; they are dropped when they reach the top. Used only
// on the dispatcher's thread or before its loop starts; never owns the handlers.
#ifndef ORVEX_EVENT_TIMERHEAP_H
#define ORVEX_EVENT_TIMERHEAP_H

#include <vector>

class CEventHandler;

class CTimerQueue
{
public:
	virtual void RegisterTimer(CEventHandler *handler, int timerId, int intervalMs) = 0;
	virtual void RemoveTimer(CEventHandler *handler, int timerId) = 0;
	virtual void Expire(unsigned int now) = 0;
	virtual bool CheckExpire(unsigned int now) = 0;
	virtual ~CTimerQueue() {}
};

struct CTimerHeapNode
{
	CEventHandler *handler; // null: removed
	int timerId;
	int interval;
	unsigned int expire; // relative to the heap's base
};

// Puts the smallest expire on top.
struct CCompareTimerHeapNode
{
	bool operator()(const CTimerHeapNode &a, const CTimerHeapNode &b) const
	{
		return a.expire > b.expire;
	}
};

class CTimerHeap : public CTimerQueue
{
public:
	explicit CTimerHeap(unsigned int now);

	// Arms a timer due interval ms after the last synchronised time; removes nothing.
	void RegisterTimer(CEventHandler *handler, int timerId, int intervalMs) override;
	// Marks the handler's timer with that id (all of its timers for id 0) removed.
	void RemoveTimer(CEventHandler *handler, int timerId) override;
	// Synchronises with now and fires every due timer once, re-arming it first.
	void Expire(unsigned int now) override;
	// True when the top timer is due as of the last synchronisation (now is not used).
	bool CheckExpire(unsigned int now) override;
	~CTimerHeap() override;

	void SyncTime(unsigned int now);
	// Milliseconds from now until the top timer is due (0 when it is), -1 without timers.
	// A removed timer on top counts: waking for it early costs only a pass.
	int GetWaitMs(unsigned int now) const;

	// For tests and diagnostics: nodes held, removed ones included.
	int GetNodeCount() const { return static_cast<int>(m_nodes.size()); }

private:
	void Push(const CTimerHeapNode &node);
	CTimerHeapNode Pop();

	std::vector<CTimerHeapNode> m_nodes;
	unsigned int m_nElapsed; // ms from the base to the last synchronisation
	unsigned int m_nBase;
	std::vector<CTimerHeapNode> m_rebase; // scratch for the daily rebase
};

#endif
