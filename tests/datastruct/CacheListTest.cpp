/*
 * Tests CCacheList, a byte queue made of blocks: PushBack copies a string into the tail block,
 * GetData exposes the head block's bytes as one contiguous run, and PopFront consumes from the
 * head. Fixed cases check that a string never spans two blocks, that consumption stops at the head
 * block's end, that an emptied sole block restarts at its beginning and that oversized strings get
 * a block of their own. A randomized test compares every push and pop with a std::deque of bytes.
 */
#include <gtest/gtest.h>

#include <deque>
#include <random>
#include <string>

#include "datastruct/CacheList.h"

namespace {

std::string Bytes(char c, int n)
{
	return std::string(static_cast<size_t>(n), c);
}

TEST(CacheList, EmptyListHasNoData)
{
	CCacheList list(100);
	int length = 10;
	// With nothing queued GetData returns null and leaves length at its old value.
	EXPECT_EQ(list.GetData(length), nullptr);
	EXPECT_EQ(length, 10);
	EXPECT_TRUE(list.IsEmpty());
	EXPECT_EQ(list.PopFront(5), 0);
}

TEST(CacheList, StringsNeverSpanTwoBlocks)
{
	CCacheList list(100);
	std::string a = Bytes('a', 40), b = Bytes('b', 40), c = Bytes('c', 40);
	// Blocks of 100 bytes: two 40-byte strings fit in the first, but a third would need 120, so it
	// starts a new block.
	char *pa = static_cast<char *>(list.PushBack(a.data(), 40));
	char *pb = static_cast<char *>(list.PushBack(b.data(), 40));
	char *pc = static_cast<char *>(list.PushBack(c.data(), 40));
	EXPECT_EQ(pb, pa + 40);
	EXPECT_NE(pc, pb + 40); // a new block
	EXPECT_EQ(std::string(pc, 40), c);

	int length = 1000;
	// Asked for 1000 bytes, GetData gives only the 80 held by the head block.
	char *head = static_cast<char *>(list.GetData(length));
	ASSERT_EQ(head, pa);
	EXPECT_EQ(length, 80);
	EXPECT_EQ(std::string(head, 80), a + b);

	EXPECT_EQ(list.PopFront(80), 80);
	length = 1000;
	head = static_cast<char *>(list.GetData(length));
	EXPECT_EQ(head, pc);
	EXPECT_EQ(length, 40);
}

TEST(CacheList, PopFrontTakesOnlyWhatTheHeadBlockHolds)
{
	CCacheList list(100);
	std::string s = Bytes('x', 60);
	list.PushBack(s.data(), 60);
	list.PushBack(s.data(), 60);
	// Asking for 100 consumes only the head block's 60 bytes; the second string waits for the next
	// call.
	EXPECT_EQ(list.PopFront(100), 60);
	int length = 1000;
	ASSERT_NE(list.GetData(length), nullptr);
	EXPECT_EQ(length, 60);
	// A negative count consumes nothing.
	EXPECT_EQ(list.PopFront(-5), 0);
}

TEST(CacheList, ConsumedSoleBlockRestartsAtItsBeginning)
{
	CCacheList list(100);
	std::string s = Bytes('s', 70);
	char *first = static_cast<char *>(list.PushBack(s.data(), 70));
	EXPECT_EQ(list.PopFront(70), 70);
	EXPECT_TRUE(list.IsEmpty());
	char *again = static_cast<char *>(list.PushBack(s.data(), 70));
	// The emptied sole block takes the next string at its first byte rather than after the
	// consumed data.
	EXPECT_EQ(again, first);
}

TEST(CacheList, OversizeStringGetsABlockOfItsOwn)
{
	// Under AddressSanitizer a copy into a block of the list's size would be reported.
	CCacheList list(16);
	std::string small = Bytes('s', 10), big = Bytes('B', 100), huge = Bytes('H', 300);
	char *pBigFirst = static_cast<char *>(list.PushBack(big.data(), 100)); // empty sole block
	list.PushBack(small.data(), 10);
	char *pHuge = static_cast<char *>(list.PushBack(huge.data(), 300));
	EXPECT_EQ(std::string(pBigFirst, 100), big);
	EXPECT_EQ(std::string(pHuge, 300), huge);

	std::string out;
	// Drains the list one contiguous run at a time, showing content and order survive across block
	// boundaries.
	for (;;) {
		int length = 1 << 20;
		char *p = static_cast<char *>(list.GetData(length));
		if (p == nullptr)
			break;
		out.append(p, static_cast<size_t>(length));
		list.PopFront(length);
	}
	EXPECT_EQ(out, big + small + huge);
}

TEST(CacheList, RefusesNegativeLength)
{
	CCacheList list(16);
	EXPECT_EQ(list.PushBack("x", -1), nullptr);
	EXPECT_TRUE(list.IsEmpty());
}

TEST(CacheList, ClearKeepsOneEmptyBlock)
{
	CCacheList list(50);
	std::string s = Bytes('c', 30);
	for (int i = 0; i < 5; i++)
		list.PushBack(s.data(), 30);
	list.Clear();
	EXPECT_TRUE(list.IsEmpty());
	// After Clear the next push lands in the first block, so GetData returns exactly that string.
	char *p = static_cast<char *>(list.PushBack(s.data(), 30));
	int length = 100;
	EXPECT_EQ(list.GetData(length), p);
	EXPECT_EQ(length, 30);
}

TEST(CacheList, MatchesAByteQueueUnderRandomUse)
{
	std::mt19937 rng(12345);
	CCacheList list(64);
	std::deque<char> model;
	char next = 0;
	for (int step = 0; step < 20000; step++) {
		if (rng() % 2 == 0) {
			int length = static_cast<int>(rng() % 80); // sometimes above the block size
			std::string s;
			for (int i = 0; i < length; i++)
				s.push_back(next++);
			char *p = static_cast<char *>(list.PushBack(s.data(), length));
			ASSERT_EQ(std::string(p, static_cast<size_t>(length)), s);
			model.insert(model.end(), s.begin(), s.end());
		} else {
			int want = static_cast<int>(rng() % 100);
			int length = want;
			char *p = static_cast<char *>(list.GetData(length));
			if (p == nullptr) {
				ASSERT_TRUE(model.empty());
				continue;
			}
			// GetData may give less than asked but never more than is queued, and its bytes must
			// equal the front of the model.
			ASSERT_LE(length, want);
			ASSERT_LE(static_cast<size_t>(length), model.size());
			ASSERT_TRUE(std::equal(p, p + length, model.begin()));
			ASSERT_EQ(list.PopFront(length), length);
			model.erase(model.begin(), model.begin() + length);
		}
		ASSERT_EQ(list.IsEmpty(), model.empty());
	}
}

} // namespace
