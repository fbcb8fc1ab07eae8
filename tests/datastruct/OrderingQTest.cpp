#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "datastruct/OrderingQ.h"

// Reads the queue's ring and slots to check what must hold between any two calls.
class COrderingQInspector
{
public:
	explicit COrderingQInspector(COrderingQ &queue) : q(queue) {}

	// stored: the messages the queue must hold, by number; next: the number it hands out
	// next. Empty when everything holds, else what does not.
	std::string Check(const std::map<int, std::string> &stored, int next)
	{
		if (q.m_nextExpected != next)
			return "next expected " + std::to_string(q.m_nextExpected) + " instead of " + std::to_string(next);
		int live = (q.m_nextFree - q.m_oldest + q.m_entryCount) % q.m_entryCount;
		// One number per entry, all within two windows: never a full ring.
		if (live > 2 * q.m_window - 1)
			return "ring holds " + std::to_string(live) + " entries";
		std::map<const void *, int> referenced;
		for (int s = next; s < next + q.m_window; s++) {
			COrderingQ::CEntry *entry = q.m_slots[(q.m_head + s - next) % q.m_window];
			auto it = stored.find(s);
			if ((entry != nullptr) != (it != stored.end()))
				return "slot of " + std::to_string(s) + (entry != nullptr ? " is taken" : " is empty");
			if (entry == nullptr)
				continue;
			int index = static_cast<int>(entry - q.m_entries);
			if ((index - q.m_oldest + q.m_entryCount) % q.m_entryCount >= live)
				return "slot of " + std::to_string(s) + " points outside the ring";
			if (entry->consumed || referenced[entry]++ != 0)
				return "entry of " + std::to_string(s) + " is consumed or shared";
			if (std::string(entry->data, static_cast<size_t>(entry->length)) != it->second)
				return "bytes of " + std::to_string(s) + " differ";
		}
		if (static_cast<size_t>(referenced.size()) != stored.size())
			return "a stored message lies outside the window";
		if (live > 0) {
			// Releasing stops at the first entry still in a slot; the cache's front holds its
			// bytes, so the bytes popped so far were exactly those of released entries.
			COrderingQ::CEntry &oldest = q.m_entries[q.m_oldest];
			if (oldest.consumed)
				return "oldest entry is consumed but kept";
			int length = 1 << 30;
			void *front = q.m_cache.GetData(length);
			if (oldest.length > 0 && front != oldest.data)
				return "cache front is not the oldest entry's bytes";
		}
		return std::string();
	}

private:
	COrderingQ &q;
};

namespace {

std::string Front(COrderingQ &q)
{
	int length = -7;
	void *data = q.QueueFront(length);
	if (data == nullptr)
		return length == -7 ? "<none>" : "<none, length changed>";
	return std::string(static_cast<char *>(data), static_cast<size_t>(length));
}

int Put(COrderingQ &q, int seq, const std::string &text)
{
	std::string copy = text;
	return q.EnQueue(seq, &copy[0], static_cast<int>(copy.size()));
}

TEST(OrderingQTest, AcceptsOnlyNumbersInsideTheWindowOnce)
{
	COrderingQ q(4, 100);
	EXPECT_EQ(Put(q, 0, "zero"), 0);
	EXPECT_EQ(Put(q, 5, "five"), 0);
	EXPECT_EQ(Put(q, -1, "minus"), 0);
	for (int s = 1; s <= 4; s++)
		EXPECT_EQ(Put(q, s, "m" + std::to_string(s)), 1) << s;
	EXPECT_EQ(Put(q, 3, "again"), 0);
	EXPECT_EQ(Front(q), "m1");
	// The window moves with the next expected number.
	q.DeQueue();
	EXPECT_EQ(Put(q, 5, "five"), 1);
	EXPECT_EQ(Put(q, 6, "six"), 0);
}

TEST(OrderingQTest, HandsOutInNumberOrder)
{
	COrderingQ q(4, 100);
	EXPECT_EQ(Put(q, 2, "second"), 1);
	EXPECT_EQ(Front(q), "<none>");
	EXPECT_EQ(Put(q, 1, "first"), 1);
	EXPECT_EQ(Front(q), "first");
	q.DeQueue();
	EXPECT_EQ(Front(q), "second");
	q.DeQueue();
	EXPECT_EQ(Front(q), "<none>");
	// A handed-out number is behind the window now.
	EXPECT_EQ(Put(q, 2, "late"), 0);
}

TEST(OrderingQTest, DeQueueSkipsANumberThatNeverArrived)
{
	COrderingQ q(4, 100);
	EXPECT_EQ(Put(q, 2, "two"), 1);
	q.DeQueue();
	EXPECT_EQ(Front(q), "two");
	EXPECT_EQ(Put(q, 1, "one"), 0);
}

TEST(OrderingQTest, ClearStartsAgainAtOne)
{
	COrderingQ q(3, 100);
	Put(q, 2, "two");
	Put(q, 3, "three");
	q.DeQueue();
	q.Clear();
	EXPECT_EQ(Front(q), "<none>");
	EXPECT_EQ(Put(q, 4, "four"), 0);
	EXPECT_EQ(Put(q, 1, "one"), 1);
	EXPECT_EQ(Put(q, 3, "three"), 1);
	EXPECT_EQ(Front(q), "one");
	COrderingQInspector inspector(q);
	EXPECT_EQ(inspector.Check({{1, "one"}, {3, "three"}}, 1), "");
}

TEST(OrderingQTest, EmptyAndBlockSizedMessagesPassThrough)
{
	COrderingQ q(2, 8);
	EXPECT_EQ(Put(q, 2, std::string(20, 'L')), 1);
	EXPECT_EQ(Put(q, 1, ""), 1);
	EXPECT_EQ(Front(q), "");
	q.DeQueue();
	EXPECT_EQ(Front(q), std::string(20, 'L'));
}

// Random arrivals against a map of what must be held, with the queue's own invariants
// checked after every step: numbers arrive out of order, twice, too early and too late,
// some never; lengths reach past the block size; now and then everything is cleared.
TEST(OrderingQTest, RandomArrivalsMatchAModel)
{
	std::mt19937 random(20261214);
	for (int window : {1, 2, 5, 16, 64}) {
		COrderingQ q(window, 48);
		COrderingQInspector inspector(q);
		std::map<int, std::string> stored;
		int next = 1;
		for (int step = 0; step < 20000; step++) {
			unsigned action = random() % 100;
			std::string what;
			if (action < 55) {
				int seq = next - 2 + static_cast<int>(random() % static_cast<unsigned>(window + 4));
				int length = static_cast<int>(random() % 60);
				std::string text = std::to_string(seq) + ":" + std::string(static_cast<size_t>(length), static_cast<char>('a' + step % 26));
				int expected = seq >= next && seq < next + window && stored.count(seq) == 0 ? 1 : 0;
				ASSERT_EQ(Put(q, seq, text), expected) << window << " step " << step << " seq " << seq;
				if (expected == 1)
					stored[seq] = text;
			} else if (action < 98) {
				auto it = stored.find(next);
				ASSERT_EQ(Front(q), it == stored.end() ? "<none>" : it->second) << window << " step " << step;
				if (it != stored.end())
					stored.erase(it);
				q.DeQueue();
				next++;
			} else {
				q.Clear();
				stored.clear();
				next = 1;
			}
			std::string broken = inspector.Check(stored, next);
			ASSERT_EQ(broken, "") << window << " step " << step;
		}
	}
}

} // namespace
