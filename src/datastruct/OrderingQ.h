// Puts numbered messages that arrive out of order back in order: a message is accepted
// when its number lies in the window ahead of the next expected one and is handed out when
// its turn comes. One thread. The queue owns copies of the messages; what QueueFront
// returns stays valid until the next DeQueue or Clear.
#ifndef ORVEX_DATASTRUCT_ORDERINGQ_H
#define ORVEX_DATASTRUCT_ORDERINGQ_H

#include "datastruct/CacheList.h"

class COrderingQ
{
public:
	// window > 0; blockSize: the blocks the message bytes are kept in.
	COrderingQ(int window, int blockSize);
	virtual ~COrderingQ();
	COrderingQ(const COrderingQ &) = delete;
	COrderingQ &operator=(const COrderingQ &) = delete;

	// 1 when stored; 0 for a number before the next expected one, at or beyond the window's
	// end, or already stored.
	int EnQueue(int seq, void *data, int length);
	// The message with the next expected number, or null (length unchanged) while it has not
	// arrived.
	void *QueueFront(int &length);
	// Moves on to the next number, whether or not the current one arrived.
	void DeQueue();
	// Forgets every message; the next expected number is 1 again.
	void Clear();

private:
	struct CEntry
	{
		char *data;
		int length;
		bool consumed;
	};

	// Lets the tests check the ring and slot invariants.
	friend class COrderingQInspector;

	// Slot (head + s - next expected) mod window holds message s.
	CEntry **m_slots;
	int m_window;
	int m_head;
	// Entries in arrival order, used as a ring of 2 x window; their bytes lie in the cache in
	// the same order and are released from the oldest on once consumed.
	CEntry *m_entries;
	int m_entryCount;
	int m_oldest;
	int m_nextFree;
	CCacheList m_cache;
	int m_nextExpected;
};

#endif
