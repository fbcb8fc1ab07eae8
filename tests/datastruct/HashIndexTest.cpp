#include <limits.h>
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <random>

#include <gtest/gtest.h>

#include "datastruct/CHashIndex.h"
#include "KitSupport.h"

namespace {

const char *HASH_FILE = "src/datastruct/CHashIndex.cpp";
const int BUCKETS_PER_BLOCK = 4096;

// Fills the rest of the region so that a bucket nobody cleared shows.
void Dirty(HeapRegion &region)
{
	char *empty = region.allocator.GetEmptyAddress();
	memset(empty, 0xAB, static_cast<size_t>(region.start + dwMemorySize - empty));
}

// The buckets as a read-only pool taking over the index's pool by its reuse id sees them.
struct Buckets
{
	Buckets(HeapRegion &region, int reuseId) : pool(16, BUCKETS_PER_BLOCK, &region.allocator, true, reuseId, 1) {}

	// True when there are count buckets, bucket i is unit i, and all are zero.
	::testing::AssertionResult AreZeroed(int count)
	{
		if (pool.getCount() != count)
			return ::testing::AssertionFailure() << pool.getCount() << " buckets instead of " << count;
		for (int i = 0; i < count; i++) {
			const char *bucket = static_cast<const char *>(pool.getObject(i));
			if (bucket == nullptr)
				return ::testing::AssertionFailure() << "bucket " << i << " is not in use";
			static const char zero[16] = {};
			if (memcmp(bucket, zero, 16) != 0)
				return ::testing::AssertionFailure() << "bucket " << i << " is not zero";
		}
		return ::testing::AssertionSuccess();
	}

	CFixMem pool;
};

// The index's pool gets the first automatic id of a fresh region.
const int FIRST_ID = 5;

TEST(HashIndex, PicksTheFirstPrimeNotBelowTheSize)
{
	const struct
	{
		int size;
		int buckets;
	} cases[] = {{0, 53}, {1, 53}, {53, 53}, {54, 97}, {97, 97}, {98, 193}, {4096, 6151}};
	for (const auto &c : cases) {
		HeapRegion region;
		Dirty(region);
		CHashIndex index(c.size, &region.allocator);
		Buckets buckets(region, FIRST_ID);
		EXPECT_TRUE(buckets.AreZeroed(c.buckets)) << "size " << c.size;
	}
}

// 6151 buckets: 4096 in the first block, the rest in a second one.
TEST(HashIndex, LargeTableSpansTwoPoolBlocks)
{
	HeapRegion region;
	char *before = region.allocator.GetEmptyAddress();
	CHashIndex index(4096, &region.allocator);
	int blockBytes = 4096 * 16 + 512;
	EXPECT_EQ(region.allocator.GetEmptyAddress() - before, 40 + blockBytes + 16 + blockBytes);
	int32_t blockCount;
	memcpy(&blockCount, before + 20, sizeof(blockCount));
	EXPECT_EQ(blockCount, 2);
}

TEST(HashIndex, ReuseTakesBucketsOverAsTheyAre)
{
	HeapRegion region;
	{
		CHashIndex index(60, &region.allocator);
	}
	{
		CFixMem writer(16, BUCKETS_PER_BLOCK, &region.allocator, true, FIRST_ID);
		strcpy(static_cast<char *>(writer.getObject(96)), "kept");
	}
	char *empty = region.allocator.GetEmptyAddress();
	CHashIndex reused(60, &region.allocator, true, FIRST_ID, 1);
	EXPECT_EQ(region.allocator.GetEmptyAddress(), empty);
	Buckets buckets(region, FIRST_ID);
	EXPECT_EQ(buckets.pool.getCount(), 97);
	EXPECT_STREQ(static_cast<char *>(buckets.pool.getObject(96)), "kept");
}

// Sizes whose prime would not fit the int bucket count are refused like negative ones.
TEST(HashIndexFatal, RefusesSizesAboveTheLargestIntPrime)
{
	for (int size : {1610612742, INT_MAX, -1, INT_MIN}) {
		SCOPED_TRACE(size);
		ExpectFatal(
			[size] {
				HeapRegion region;
				CHashIndex index(size, &region.allocator);
			},
			Report("RuntimeError", "Too large hash size", 26, HASH_FILE));
	}
}

// The largest prime that fits is still taken: the small region runs out of block ids instead.
TEST(HashIndexFatal, LargestIntPrimeIsAcceptedAndFillsTheRegion)
{
	ExpectFatal(
		[] {
			HeapRegion region(4 << 20, 32);
			CHashIndex index(1610612741, &region.allocator);
		},
		Report("RuntimeError", "Insufficient meomry space controled by allocator(block count overflow)", 142,
			"src/datastruct/Allocator.cpp"));
}

TEST(HashIndexModel, RandomSizesGiveTheirPrimeOfZeroedBuckets)
{
	const int primes[] = {53, 97, 193, 389, 769, 1543, 3079, 6151, 12289, 24593};
	std::mt19937 random(4099);
	for (int step = 0; step < 300; step++) {
		int size = static_cast<int>(random() % 24594);
		if (step % 3 == 0) // often right at a prime or just past one
			size = primes[random() % 9] + static_cast<int>(random() % 2);
		int expected = *std::lower_bound(std::begin(primes), std::end(primes), size);
		HeapRegion region(1 << 20, 32);
		Dirty(region);
		CHashIndex index(size, &region.allocator);
		Buckets buckets(region, FIRST_ID);
		ASSERT_TRUE(buckets.AreZeroed(expected)) << "size " << size;
	}
}

} // namespace
