/*
 * Tests a pool of fixed-size units laid out in blocks taken from an allocator region. The first
 * block starts with a 40-byte header, followed by a used-bit bitmap and then the aligned units.
 * The header holds the unit size, units per block, aligned size, in-use count, block count,
 * free-list head and link to the next block. Tests read raw header bytes to pin the layout, then
 * check allocation order, growth, iteration, run frees, takeover of a pool by its reuse id (also
 * read-only), diagnostic text, and the fatal reports for misuse. A random run checks the pool
 * against a map.
 */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <map>
#include <random>
#include <set>
#include <vector>

#include <gtest/gtest.h>

#include "datastruct/CFixMem.h"
#include "KitSupport.h"
#include "support/CapturingLogger.h"

namespace {

const char *FIXMEM_FILE = "src/datastruct/CFixMem.cpp";

// memcpy reads a field at any offset without alignment or aliasing trouble.
template <class T>
T Read(const void *at)
{
	T value;
	memcpy(&value, at, sizeof(value));
	return value;
}

// The pool's first block, as the allocator recorded it under the pool's reuse id.
char *FirstBlock(HeapRegion &region, CFixMem &pool)
{
	int id = pool.GetReuseID();
	// Size 0 with the reuse flag returns the block already recorded under id, so the live header
	// is read without allocating; the first test confirms it is the region's first address.
	return static_cast<char *>(region.allocator.alloc(0, id, true));
}

// Header offsets: unit size 0, units per block 4, aligned size 8, count 12, block count 20,
// free-list head 24, second block 32.
TEST(FixMem, LaysOutHeaderBitmapAndAlignedUnits)
{
	HeapRegion region;
	char *before = region.allocator.GetEmptyAddress();
	CFixMem pool(12, 100, &region.allocator);
	// 40-byte header + 16-byte bitmap (100 units) + 100 units of 16 bytes.
	EXPECT_EQ(region.allocator.GetEmptyAddress() - before, 40 + 16 + 1600);
	char *block = FirstBlock(region, pool);
	EXPECT_EQ(block, before);
	// 5 is the id a fresh region hands out first.
	EXPECT_EQ(pool.GetReuseID(), 5);
	EXPECT_EQ(Read<uint32_t>(block), 12u);
	EXPECT_EQ(Read<int32_t>(block + 4), 100);
	// The 12-byte unit is stored in 16 bytes, and the 100-unit bitmap of 13 bytes is rounded up to
	// 16.
	EXPECT_EQ(Read<int32_t>(block + 8), 16);
	EXPECT_EQ(Read<uint32_t>(block + 12), 0u);
	EXPECT_EQ(Read<int32_t>(block + 20), 1);
	// The free-list head starts at the first unit, 56 bytes in: 40 of header plus 16 of bitmap.
	EXPECT_EQ(Read<char *>(block + 24), block + 56);
	EXPECT_EQ(Read<char *>(block + 32), nullptr);
	EXPECT_EQ(pool.getStartAddress(), block + 56);
	char *first = static_cast<char *>(pool.alloc());
	char *second = static_cast<char *>(pool.alloc());
	EXPECT_EQ(first, block + 56);
	// Units step by the aligned size, 16, not by the requested 12.
	EXPECT_EQ(second, first + 16);
	EXPECT_EQ(Read<uint32_t>(block + 12), 2u);
	// The count lives in the shared header, so any pool taking over this block reads and changes
	// the same value.
	EXPECT_EQ(pool.GetCountPtr(), reinterpret_cast<unsigned *>(block + 12));
}

TEST(FixMem, UnitsOfUpToEightBytesTakeEight)
{
	HeapRegion region;
	for (int size : {1, 8}) {
		CFixMem pool(size, 4, &region.allocator);
		char *a = static_cast<char *>(pool.alloc());
		// Both 1 and 8 give a stride of 8.
		EXPECT_EQ(static_cast<char *>(pool.alloc()) - a, 8) << size;
	}
}

TEST(FixMem, GrowsByOneLinkedBlockWhenFull)
{
	HeapRegion region;
	CFixMem pool(8, 3, &region.allocator);
	std::vector<void *> units;
	for (int i = 0; i < 4; i++)
		units.push_back(pool.alloc());
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(pool.GetBlockID(units[i]), i);
	char *block = FirstBlock(region, pool);
	// The block count and the link at offset 32 are kept only in the first block's header.
	EXPECT_EQ(Read<int32_t>(block + 20), 2);
	char *second = Read<char *>(block + 32);
	// A further block: its first unit's address, the next block, an 8-byte bitmap, the units.
	EXPECT_EQ(Read<char *>(second), second + 24);
	EXPECT_EQ(Read<char *>(second + 8), nullptr);
	EXPECT_EQ(units[3], second + 24);
	// Growing keeps the reuse id.
	EXPECT_EQ(pool.GetReuseID(), 5);
	EXPECT_EQ(pool.getCount(), 4);
}

TEST(FixMem, UnitFreedLastIsAllocatedFirst)
{
	HeapRegion region;
	CFixMem pool(8, 8, &region.allocator);
	void *u0 = pool.alloc();
	void *u1 = pool.alloc();
	void *u2 = pool.alloc();
	pool.free(u1);
	pool.free(u2);
	// Freed units are pushed on the head of the free list, so u2, freed last, comes back first.
	EXPECT_EQ(pool.alloc(), u2);
	EXPECT_EQ(pool.alloc(), u1);
	EXPECT_EQ(pool.getCount(), 3);
	EXPECT_EQ(pool.GetBlockID(u0), 0);
}

// Unit u of a block is bit 7 - u % 8 of bitmap byte u / 8; the bitmap ends where the units begin.
TEST(FixMem, UsedBitsAreMostSignificantFirst)
{
	HeapRegion region;
	CFixMem pool(8, 16, &region.allocator);
	std::vector<void *> units;
	for (int i = 0; i < 10; i++)
		units.push_back(pool.alloc());
	pool.free(units[1]);
	pool.free(units[8]);
	// 16 units need 2 bitmap bytes, rounded up to 8.
	const unsigned char *bitmap = static_cast<unsigned char *>(pool.getStartAddress()) - 8;
	// 0xBF is 1011 1111: only bit 6, unit 1, is clear.
	EXPECT_EQ(bitmap[0], 0xBF); // units 0 and 2 to 7
	EXPECT_EQ(bitmap[1], 0x40); // unit 9
	// The used state is asked once by id and once by unit address.
	EXPECT_TRUE(pool.GetBlockUsedState(9));
	EXPECT_FALSE(pool.GetBlockUsedState(units[8]));
}

TEST(FixMem, IteratesUnitsInUseInIdOrder)
{
	HeapRegion region;
	CFixMem pool(8, 4, &region.allocator);
	std::vector<void *> units;
	for (int i = 0; i < 6; i++)
		units.push_back(pool.alloc());
	for (int i : {1, 3, 4})
		pool.free(units[i]);
	// Iteration visits used units in id order, skips the freed ids 1, 3 and 4, and keeps returning
	// null once finished.
	EXPECT_EQ(pool.getFirst(), units[0]);
	EXPECT_EQ(pool.getNext(), units[2]);
	EXPECT_EQ(pool.getNext(), units[5]);
	EXPECT_EQ(pool.getNext(), nullptr);
	EXPECT_EQ(pool.getNext(), nullptr);
	for (int i : {0, 2, 5})
		pool.free(units[i]);
	EXPECT_EQ(pool.getFirst(), nullptr);
}

TEST(FixMem, GrowthOrEndGetEndsARunningIteration)
{
	HeapRegion region;
	CFixMem pool(8, 2, &region.allocator);
	void *first = pool.alloc();
	pool.alloc();
	EXPECT_EQ(pool.getFirst(), first);
	pool.alloc(); // a new block
	// The allocation that added a block ended the running iteration, so getNext gives null
	// although units remain. getFirst starts over, and endGet ends it again.
	EXPECT_EQ(pool.getNext(), nullptr);
	EXPECT_EQ(pool.getFirst(), first);
	pool.endGet();
	EXPECT_EQ(pool.getNext(), nullptr);
}

TEST(FixMem, GetObjectAnswersOnlyUnitsInUse)
{
	HeapRegion region;
	CFixMem pool(8, 4, &region.allocator);
	void *u0 = pool.alloc();
	pool.alloc();
	pool.free(pool.getObject(1));
	EXPECT_EQ(pool.getObject(0), u0);
	// Ids within the pool's blocks that are not in use give null, while ids beyond every block are
	// fatal, as the cases below show.
	EXPECT_EQ(pool.getObject(1), nullptr);
	EXPECT_EQ(pool.getObject(3), nullptr);
}

TEST(FixMem, ChecksUnitStartsOnly)
{
	HeapRegion region;
	CFixMem pool(16, 4, &region.allocator);
	char *start = static_cast<char *>(pool.getStartAddress());
	struct Case
	{
		const char *name;
		const char *address;
		bool unit;
	};
	// With 16-byte units and 4 per block the units start at offsets 0, 16, 32 and 48. Only those
	// addresses pass; the middle of a unit, the end, the bitmap and memory outside do not.
	const Case cases[] = {
		{"first unit", start, true},
		{"inside a unit", start + 8, false},
		{"last unit", start + 48, true},
		{"past the last unit", start + 64, false},
		{"bitmap", start - 8, false},
		{"before the pool", start - 4096, false},
	};
	for (const Case &c : cases)
		EXPECT_EQ(pool.checkAddress(c.address), c.unit) << c.name;
}

TEST(FixMem, FreeAllChainsUnitsInIdOrderAcrossBlocks)
{
	HeapRegion region;
	CFixMem pool(8, 3, &region.allocator);
	std::vector<void *> units;
	for (int i = 0; i < 8; i++)
		units.push_back(pool.alloc());
	pool.free(units[4]);
	// freeAll also covers the already free unit 4 and keeps all three blocks.
	pool.freeAll();
	EXPECT_EQ(pool.getCount(), 0);
	EXPECT_EQ(pool.getObject(2), nullptr);
	for (int i = 0; i < 9; i++)
		EXPECT_EQ(pool.GetBlockID(pool.alloc()), i);
	// The rebuilt free list hands out ids 0 to 8 in order, which fills the 9 units of three
	// blocks, so the tenth allocation adds a fourth.
	EXPECT_EQ(pool.GetBlockID(pool.alloc()), 9); // a fourth block
}

TEST(FixMem, FreesARunOfConsecutiveIds)
{
	HeapRegion region;
	CFixMem pool(8, 4, &region.allocator);
	std::vector<void *> units;
	for (int i = 0; i < 6; i++)
		units.push_back(pool.alloc());
	// Frees ids 2, 3 and 4. The null call that follows changes nothing, since the count stays 6 -
	// 3 = 3.
	pool.free(units[2], 3);
	pool.free(nullptr, 3);
	EXPECT_EQ(pool.getCount(), 3);
	for (int i = 0; i < 6; i++)
		EXPECT_EQ(pool.getObject(i) != nullptr, i < 2 || i == 5) << i;
}

TEST(FixMem, TakesOverAGrownPoolByItsReuseId)
{
	HeapRegion region;
	CFixMem pool(8, 3, &region.allocator);
	std::vector<void *> units;
	for (int i = 0; i < 7; i++)
		units.push_back(pool.alloc());
	pool.free(units[5]);
	// Seven units with 3 per block made three blocks. The taken pool reads the shared header:
	// count 6, the same used units, and unit 5 at the head of the free list. With ids 0 to 6 then
	// in use, the next allocation is id 7.
	CFixMem taken(8, 3, &region.allocator, true, pool.GetReuseID());
	EXPECT_EQ(taken.getCount(), 6);
	std::vector<void *> seen;
	for (void *u = taken.getFirst(); u != nullptr; u = taken.getNext())
		seen.push_back(u);
	std::vector<void *> expected = {units[0], units[1], units[2], units[3], units[4], units[6]};
	EXPECT_EQ(seen, expected);
	EXPECT_EQ(taken.alloc(), units[5]);
	EXPECT_EQ(taken.GetBlockID(taken.alloc()), 7);
	// The original pool sees 8 because both share one count.
	EXPECT_EQ(pool.getCount(), 8);
}

TEST(FixMem, ReadOnlyPoolTakenOverStillReads)
{
	HeapRegion region;
	CFixMem pool(8, 4, &region.allocator);
	void *u = pool.alloc();
	// The last argument 1 makes the takeover read-only: reads work, but alloc, free and
	// updateObject are fatal, as the cases below show.
	CFixMem reader(8, 4, &region.allocator, true, pool.GetReuseID(), 1);
	EXPECT_EQ(reader.getObject(0), u);
	EXPECT_EQ(reader.getFirst(), u);
}

TEST(FixMem, OutputWritesOneLinePerBlock)
{
	HeapRegion region;
	CFixMem pool(12, 2, &region.allocator);
	pool.alloc();
	pool.alloc();
	pool.alloc();
	CapturingLogger logger;
	pool.output(&logger, 1);
	char expected[512];
	char *second = static_cast<char *>(pool.getObject(2));
	// Two units per block put id 2 first in the second block. alloc_unit prints the pool-wide
	// count 3 on both lines, and address prints each block's first unit.
	snprintf(expected, sizeof(expected),
		"\n\tCFixMem:readWrite:unit_size=12,max_unit=2,alloc_unit=3,address=%p,"
		"\n\tCFixMem:readWrite:unit_size=12,max_unit=2,alloc_unit=3,address=%p,",
		pool.getStartAddress(), static_cast<void *>(second));
	EXPECT_EQ(logger.Text(), expected);
	EXPECT_EQ(logger.outputs[0].first, 0);
}

TEST(FixMem, DumpShowsBlocksFreeHeadAndCount)
{
	HeapRegion region;
	CFixMem pool(8, 2, &region.allocator);
	void *u0 = pool.alloc();
	void *u1 = pool.alloc();
	char text[1024] = {};
	FILE *stream = fmemopen(text, sizeof(text) - 1, "w");
	pool.dump(stream);
	fclose(stream);
	char expected[1024];
	// With both units in use the free list is empty, so the head and the fields read through it
	// print as null pointers.
	snprintf(expected, sizeof(expected),
		"CFixMem={ this=%p\n\tUnitSize=8,  maxUnit=2\n\tmyMemory 0 = %p\n"
		"\tpHead=%p,    pHead->pNext=%p,  &(pHead->pNext)=%p\n\tallocCount=2, m_lastId=-2\n}\n",
		static_cast<void *>(&pool), u0, nullptr, nullptr, nullptr);
	EXPECT_STREQ(text, expected);
	pool.free(u1);
	stream = fmemopen(text, sizeof(text) - 1, "w");
	pool.dump(stream);
	fclose(stream);
	EXPECT_NE(strstr(text, "allocCount=1"), nullptr);
	char head[128];
	// After u1 is freed it heads the free list.
	snprintf(head, sizeof(head), "pHead=%p,", u1);
	EXPECT_NE(strstr(text, head), nullptr);
}

TEST(FixMem, IsAChainsToBaseObject)
{
	HeapRegion region;
	CFixMem pool(8, 2, &region.allocator);
	EXPECT_TRUE(pool.isA("CFixMem"));
	EXPECT_TRUE(pool.isA("CBaseObject"));
	// Only whole type names match; a prefix does not.
	EXPECT_FALSE(pool.isA("CFixMe"));
	EXPECT_STREQ(pool.getType(), "CFixMem");
}

TEST(FixMemFatal, MisuseStopsWithItsReport)
{
	struct Case
	{
		const char *name;
		void (*body)(HeapRegion &region);
		const char *kind;
		const char *message;
		int line;
	};
	// Each case names the report's kind, message and the source line it carries in CFixMem.cpp.
	const Case cases[] = {
		{"alloc on read-only",
		 [](HeapRegion &r) {
			 CFixMem pool(8, 4, &r.allocator);
			 CFixMem(8, 4, &r.allocator, true, pool.GetReuseID(), 1).alloc();
		 },
		 "DesignError", "m_readOnly fix memory can not alloc", 66},
		{"free on read-only",
		 [](HeapRegion &r) {
			 CFixMem pool(8, 4, &r.allocator);
			 void *u = pool.alloc();
			 CFixMem(8, 4, &r.allocator, true, pool.GetReuseID(), 1).free(u);
		 },
		 "DesignError", "m_readOnly fix memory can not free", 81},
		{"update on read-only",
		 [](HeapRegion &r) {
			 CFixMem pool(8, 4, &r.allocator);
			 void *u = pool.alloc();
			 CFixMem(8, 4, &r.allocator, true, pool.GetReuseID(), 1).updateObject(u);
		 },
		 "DesignError", "m_readOnly fix memory can not update", 218},
		{"double free",
		 [](HeapRegion &r) {
			 CFixMem pool(8, 4, &r.allocator);
			 void *u = pool.alloc();
			 pool.free(u);
			 pool.free(u);
		 },
		 "DesignError", "Incorrect object to be free", 87},
		{"free inside a unit",
		 [](HeapRegion &r) {
			 CFixMem pool(16, 4, &r.allocator);
			 char *u = static_cast<char *>(pool.alloc());
			 pool.free(u + 8);
		 },
		 "DesignError", "Incorrect object to be free", 87},
		{"run over a free unit",
		 [](HeapRegion &r) {
			 CFixMem pool(8, 4, &r.allocator);
			 void *u = pool.alloc();
			 // The run of 2 starting at u reaches id 1, which was never allocated.
			 pool.free(u, 2);
		 },
		 "DesignError", "Incorrect object to be free", 87},
		{"id past the pool",
		 [](HeapRegion &r) { CFixMem(8, 3, &r.allocator).getObject(3); },
		 "DesignError", "invalid id in getting CFixMem object", 206},
		{"negative id",
		 [](HeapRegion &r) { CFixMem(8, 3, &r.allocator).getObject(-1); },
		 "DesignError", "invalid id in getting CFixMem object", 206},
		{"reuse with another unit size",
		 [](HeapRegion &r) {
			 CFixMem pool(8, 4, &r.allocator);
			 CFixMem(16, 4, &r.allocator, true, pool.GetReuseID());
		 },
		 "DesignError", "Invalid unit size or max unit while reuse normal memory", 448},
		{"reuse with other units per block",
		 [](HeapRegion &r) {
			 CFixMem pool(8, 4, &r.allocator);
			 CFixMem(8, 5, &r.allocator, true, pool.GetReuseID());
		 },
		 "DesignError", "Invalid unit size or max unit while reuse normal memory", 448},
		{"reuse id without a block",
		 [](HeapRegion &r) { CFixMem(8, 4, &r.allocator, true, 3); },
		 "RuntimeError", "Insufficient memory space", 30},
		{"named id already taken",
		 [](HeapRegion &r) {
			 CFixMem first(8, 4, &r.allocator, false, 2);
			 CFixMem(8, 4, &r.allocator, false, 2);
		 },
		 "RuntimeError", "Insufficient memory space", 30},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.name);
		auto body = c.body;
		ExpectFatal(
			[body] {
				// Each case builds its own region inside the fatal expectation, so no case sees
				// another's blocks.
				HeapRegion region;
				body(region);
			},
			Report(c.kind, c.message, c.line, FIXMEM_FILE));
	}
}

// Walks the free list from the header's head: every free unit once, its used bit clear.
int CheckFreeList(HeapRegion &region, CFixMem &pool, int capacity)
{
	// The head is at header offset 24, and each free unit starts with the address of the next one.
	// Stopping past capacity stops a looping list from running forever.
	char *unit = Read<char *>(FirstBlock(region, pool) + 24);
	std::set<char *> seen;
	while (unit != nullptr) {
		EXPECT_TRUE(pool.checkAddress(unit));
		EXPECT_FALSE(pool.GetBlockUsedState(unit));
		EXPECT_TRUE(seen.insert(unit).second) << "free list loops";
		if (static_cast<int>(seen.size()) > capacity)
			break;
		unit = Read<char *>(unit);
	}
	return static_cast<int>(seen.size());
}

// Random allocations and frees against a map from id to the tag written into the unit.
TEST(FixMemModel, RandomAllocAndFreeKeepCountsUnitsAndContents)
{
	HeapRegion region(16 << 20, 256);
	const int perBlock = 37;
	// 20-byte units; the tag at offset 12 lies past the first 8 bytes, which hold the free-list
	// link while a unit is free.
	CFixMem pool(20, perBlock, &region.allocator);
	std::mt19937 random(20261214);
	std::map<int, uint64_t> model;
	uint64_t nextTag = 1;
	int blocks = 1;
	for (int step = 0; step < 40000; step++) {
		int action = static_cast<int>(random() % 100);
		// About 55% allocations, 44% frees and 1% freeAll, with an allocation forced whenever
		// nothing is in use.
		if (action < 55 || model.empty()) {
			char *unit = static_cast<char *>(pool.alloc());
			int id = pool.GetBlockID(unit);
			ASSERT_EQ(model.count(id), 0u) << "unit handed out twice";
			memcpy(unit + 12, &nextTag, sizeof(nextTag));
			model[id] = nextTag++;
			// freeAll keeps grown blocks, so capacity only rises and blocks tracks the highest
			// block any id has reached.
			blocks = std::max(blocks, id / perBlock + 1);
		} else if (action < 99) {
			auto it = model.begin();
			std::advance(it, random() % model.size());
			pool.free(pool.getObject(it->first));
			model.erase(it);
		} else {
			pool.freeAll();
			model.clear();
		}
		ASSERT_EQ(pool.getCount(), static_cast<int>(model.size()));
		// Every 97 steps, iteration must match the sorted map id by id and tag by tag. The free
		// list must then hold exactly capacity minus the units in use.
		if (step % 97 == 0) {
			auto expected = model.begin();
			for (char *u = static_cast<char *>(pool.getFirst()); u != nullptr; u = static_cast<char *>(pool.getNext())) {
				ASSERT_NE(expected, model.end());
				ASSERT_EQ(pool.GetBlockID(u), expected->first);
				ASSERT_EQ(Read<uint64_t>(u + 12), expected->second);
				++expected;
			}
			ASSERT_EQ(expected, model.end());
			ASSERT_EQ(CheckFreeList(region, pool, blocks * perBlock), blocks * perBlock - pool.getCount());
		}
	}
}

} // namespace
