/*
 * Tests the chained hash map on unsigned keys through insert, find, erase, clear, iteration and
 * its node pool counters. The expected orders assume 53 buckets chosen by key mod 53, with each
 * bucket listing its newest entry first and iteration visiting buckets in ascending order. Walk
 * turns a traversal into a vector so that one comparison checks both of those orders together. The
 * random test checks the map against a per-key stack, because inserting a key that is already
 * present adds a new entry instead of replacing the old one.
 */
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <utility>
#include <vector>

#include "datastruct/HashMap.h"

typedef CHashMap<unsigned int, int, HashInt> IntMap;

// Copies each (key, value) pair in the iterator's order until IsEnd reports true.
static std::vector<std::pair<unsigned int, int>> Walk(const IntMap &map)
{
	std::vector<std::pair<unsigned int, int>> seen;
	for (IntMap::iterator it = map.Begin(); !it.IsEnd(); ++it)
		seen.push_back({it.GetKey(), it.GetValue()});
	return seen;
}

TEST(HashMap, KeysSharingABucketIterateNewestFirst)
{
	IntMap map;
	map.Insert(0, 100);
	// 53 mod 53 = 0, so this key joins the bucket of 0 and must be walked before it.
	map.Insert(53, 153);
	std::vector<std::pair<unsigned int, int>> expected = {{53, 153}, {0, 100}};
	EXPECT_EQ(Walk(map), expected);
}

TEST(HashMap, IteratesBucketsInAscendingOrder)
{
	IntMap map;
	// 60 mod 53 = 7, so 60 lands in the same bucket as 7 and comes first there.
	for (unsigned int key : {52u, 7u, 1u, 60u, 106u})
		map.Insert(key, static_cast<int>(key));
	// Bucket 0 holds 106, then come buckets 1, 7 and 52. Inside bucket 7, the later 60 comes
	// before 7.
	std::vector<std::pair<unsigned int, int>> expected = {
		{106, 106}, {1, 1}, {60, 60}, {7, 7}, {52, 52}};
	EXPECT_EQ(Walk(map), expected);
}

TEST(HashMap, InsertNeverReplacesAndEraseUncoversTheOlderEntry)
{
	IntMap map;
	map.Insert(7, 'A');
	// A second insert of the same key adds an entry, so the count becomes 2 and Find sees the
	// newest one.
	map.Insert(7, 'B');
	ASSERT_NE(map.Find(7), nullptr);
	EXPECT_EQ(*map.Find(7), 'B');
	EXPECT_EQ(map.GetCount(), 2);
	// Erase removes only the newest entry for the key and leaves the older one findable.
	map.Erase(7);
	ASSERT_NE(map.Find(7), nullptr);
	EXPECT_EQ(*map.Find(7), 'A');
	EXPECT_EQ(map.GetCount(), 1);
}

TEST(HashMap, EraseOfAbsentKeyChangesNothing)
{
	IntMap map;
	map.Insert(5, 1);
	map.Insert(58, 2);
	map.Erase(111); // same bucket as 5 and 58, not present
	// 6 falls into an empty bucket, so this erase must also leave the count and the order alone.
	map.Erase(6);
	EXPECT_EQ(map.GetCount(), 2);
	std::vector<std::pair<unsigned int, int>> expected = {{58, 2}, {5, 1}};
	EXPECT_EQ(Walk(map), expected);
}

TEST(HashMap, ErasedNodesAreReusedBeforeThePoolGrows)
{
	IntMap map;
	map.Insert(1, 1);
	map.Insert(2, 2);
	map.Insert(3, 3);
	map.Erase(1);
	map.Erase(2);
	// The two nodes freed by the erases serve these two inserts, so the pool does not grow past 3
	// nodes.
	map.Insert(4, 4);
	map.Insert(5, 5);
	EXPECT_EQ(map.GetPoolSize(), 3);
	EXPECT_EQ(map.GetCount(), 3);
}

TEST(HashMap, FindOnEmptyMapIsNullAndClearEmptiesTheMap)
{
	IntMap map;
	EXPECT_EQ(map.Find(0), nullptr);
	EXPECT_TRUE(map.Begin().IsEnd());
	map.Insert(0, 1);
	map.Insert(53, 2);
	map.Clear();
	EXPECT_EQ(map.GetCount(), 0);
	EXPECT_TRUE(map.Begin().IsEnd());
	EXPECT_EQ(map.Find(0), nullptr);
	map.Insert(9, 9); // usable again after Clear
	EXPECT_EQ(*map.Find(9), 9);
}

TEST(HashMap, ValueCanBeChangedThroughFind)
{
	IntMap map;
	map.Insert(3, 1);
	*map.Find(3) = 42;
	// Find returns a pointer into the stored entry, so the write through it must persist.
	EXPECT_EQ(*map.Find(3), 42);
}

// Model: a stack of values per key, newest on top.
TEST(HashMap, BehavesLikeAStackPerKeyUnderRandomOperations)
{
	// The fixed seed makes every run walk the same sequence of operations.
	std::mt19937 random(12345);
	IntMap map;
	std::map<unsigned int, std::vector<int>> model;
	int count = 0;
	for (int step = 0; step < 20000; step++) {
		// Drawing keys from 0 to 199 makes repeats common, so keys are stacked and share buckets
		// often.
		unsigned int key = random() % 200;
		if (random() % 3 != 0) {
			int value = static_cast<int>(random());
			map.Insert(key, value);
			model[key].push_back(value);
			count++;
		} else {
			map.Erase(key);
			// Erasing a key the model lacks must leave the count alone, so the count is only
			// lowered when something is popped.
			if (!model[key].empty()) {
				model[key].pop_back();
				count--;
			}
		}
		ASSERT_EQ(map.GetCount(), count);
		// After every step, Find must give the top of the key's stack, or null when the stack is
		// empty.
		int *found = map.Find(key);
		if (model[key].empty())
			ASSERT_EQ(found, nullptr);
		else
			ASSERT_EQ(*found, model[key].back());
	}
	int walked = 0;
	// The final walk must visit every entry, including duplicates of a key, once each.
	for (IntMap::iterator it = map.Begin(); !it.IsEnd(); ++it)
		walked++;
	EXPECT_EQ(walked, count);
}
