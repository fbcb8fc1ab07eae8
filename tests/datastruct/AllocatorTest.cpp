/*
 * Tests the memory allocators that carve numbered blocks from one region: CNormalMemoryAllocator
 * on the heap and CShareMemoryAllocator on a System V shared memory segment. Tests read the region
 * header and block table directly, then check how alloc numbers automatic blocks, accepts a named
 * id only once, looks blocks up without side effects and stops with reported errors on overflow,
 * bad sizes and bad reuse. One fixture loads settings from a temporary config file and reads the
 * allocator's usage indexes through a probe logger. Another picks an unused shared memory key per
 * process, removes the segment afterward and runs reuse across processes in child processes.
 */
#include <stdint.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>

#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datastruct/Allocator.h"
#include "KitSupport.h"
#include "support/RecordingProbeLogger.h"
#include "utility/Config.h"
#include "utility/MonitorIndex.h"

namespace {

// Source path that every expected fatal report from the allocator must name.
const char *ALLOCATOR_FILE = "src/datastruct/Allocator.cpp";

// Copies the bytes with memcpy so header fields can be read at any offset without alignment or
// aliasing problems.
template <class T>
T Read(const char *at)
{
	T value;
	memcpy(&value, at, sizeof(value));
	return value;
}

TEST(MemoryAllocator, ConstructorRestoresDefaultSettings)
{
	// Set to other values first so the test shows the constructor writing the defaults back.
	dwMemorySize = 1;
	maxBlockCount = 1;
	CNormalMemoryAllocator allocator;
	EXPECT_EQ(dwMemorySize, 4294967296LL);
	EXPECT_EQ(maxBlockCount, 131072);
}

// Layout worked out from the region format: own address at 0, the word 1 at 8, use count 5
// at 12, empty address at 16, then one 8-byte table entry per block id.
TEST(MemoryAllocator, FreshRegionHoldsItsHeaderAndEmptyTable)
{
	HeapRegion region(1 << 20, 16);
	EXPECT_TRUE(region.allocator.isValid());
	EXPECT_EQ(Read<char *>(region.start), region.start);
	EXPECT_EQ(Read<int32_t>(region.start + 8), 1);
	EXPECT_EQ(Read<int32_t>(region.start + 12), 5);
	// The empty address lies past the 24-byte header and 16 entries of 8 bytes, at start + 152.
	EXPECT_EQ(Read<char *>(region.start + 16), region.start + 24 + 16 * 8);
	for (int id = 0; id < 16; id++)
		EXPECT_EQ(Read<char *>(region.start + 24 + 8 * id), nullptr) << id;
	EXPECT_EQ(region.allocator.GetUseCount(), 5);
}

TEST(MemoryAllocator, NumbersAutomaticBlocksFromFiveAndHandsOutExactSizes)
{
	HeapRegion region(1 << 20, 16);
	int first = -1;
	int second = -1;
	// Id -1 asks for an automatic id, written back through the reference; false means allocate
	// rather than look up.
	char *a = static_cast<char *>(region.allocator.alloc(10, first, false));
	char *b = static_cast<char *>(region.allocator.alloc(7, second, false));
	EXPECT_EQ(first, 5);
	EXPECT_EQ(second, 6);
	EXPECT_EQ(a, region.start + 24 + 16 * 8);
	// No padding between these blocks: the 7-byte block starts right where the 10-byte one ends.
	EXPECT_EQ(b, a + 10);
	EXPECT_EQ(region.allocator.GetEmptyAddress(), b + 7);
	EXPECT_EQ(region.allocator.GetUseCount(), 6);
	// Table entry 5 now holds the first block's address and entry 6 the second's.
	EXPECT_EQ(Read<char *>(region.start + 24 + 8 * 5), a);
	EXPECT_EQ(Read<char *>(region.start + 24 + 8 * 6), b);
}

TEST(MemoryAllocator, NamedIdIsGivenOnceAndNeverChangesTheUseCount)
{
	HeapRegion region(1 << 20, 16);
	int three = 3;
	void *block = region.allocator.alloc(8, three, false);
	EXPECT_NE(block, nullptr);
	// A second request for id 3 is refused with null rather than handing out the block again.
	EXPECT_EQ(region.allocator.alloc(8, three, false), nullptr);
	// Named ids leave the use count at its fresh value 5.
	EXPECT_EQ(region.allocator.GetUseCount(), 5);
	EXPECT_TRUE(region.allocator.IsBlockUsed(3));
	EXPECT_FALSE(region.allocator.IsBlockUsed(4));
}

TEST(MemoryAllocator, AutomaticNumberingStepsOverNamedIds)
{
	HeapRegion region(1 << 20, 16);
	// Ids 5, 6 and 8 are named first; automatic numbering then skips them, giving 7 and then 9.
	for (int named : {5, 6, 8}) {
		int id = named;
		ASSERT_NE(region.allocator.alloc(8, id, false), nullptr);
	}
	int id = -1;
	region.allocator.alloc(8, id, false);
	EXPECT_EQ(id, 7);
	id = -1;
	region.allocator.alloc(8, id, false);
	EXPECT_EQ(id, 9);
}

TEST(MemoryAllocator, IdsOutsideTheTableCountAsUsed)
{
	HeapRegion region(1 << 20, 16);
	// Negative ids other than -1 and ids from the table size 16 upward count as used and are
	// refused for allocation and for lookup.
	const int ids[] = {-2, -100, 16, 17};
	for (int id : ids) {
		EXPECT_TRUE(region.allocator.IsBlockUsed(id)) << id;
		int asked = id;
		EXPECT_EQ(region.allocator.alloc(8, asked, false), nullptr) << id;
		EXPECT_EQ(region.allocator.alloc(8, asked, true), nullptr) << id;
	}
	// Refused requests take no memory: the empty address stays right after the table.
	EXPECT_EQ(region.allocator.GetEmptyAddress(), region.start + 24 + 16 * 8);
}

TEST(MemoryAllocator, ReuseLookupFindsBlocksAndChangesNothing)
{
	HeapRegion region(1 << 20, 16);
	int id = -1;
	void *block = region.allocator.alloc(32, id, false);
	char *empty = region.allocator.GetEmptyAddress();
	// A lookup returns the existing block whatever size is asked, here 999 for a 32-byte block.
	EXPECT_EQ(region.allocator.alloc(999, id, true), block);
	int unused = 9;
	// Looking up an id that was never allocated gives null, not a new block.
	EXPECT_EQ(region.allocator.alloc(8, unused, true), nullptr);
	EXPECT_EQ(region.allocator.GetEmptyAddress(), empty);
	EXPECT_EQ(region.allocator.GetUseCount(), 5);
}

TEST(MemoryAllocator, BlocksMayFillTheRegionToItsLastByte)
{
	HeapRegion region(4096, 16);
	// Bytes left after the header and table: 4096 - 152 = 3944.
	int room = static_cast<int>(4096 - 24 - 16 * 8);
	int id = -1;
	// An automatic block of 3936 bytes plus a named one of 8 end exactly at the region's last
	// byte, which must be allowed.
	EXPECT_NE(region.allocator.alloc(room - 8, id, false), nullptr);
	int named = 2;
	EXPECT_NE(region.allocator.alloc(8, named, false), nullptr);
	EXPECT_EQ(region.allocator.GetEmptyAddress(), region.start + 4096);
}

TEST(MemoryAllocatorFatal, FourthAutomaticBlockOverflowsEightIds)
{
	ExpectFatal(
		[] {
			HeapRegion region(1 << 20, 8);
			// With 8 table entries ids 5, 6 and 7 fit; any other id means the setup differs, and
			// returning early skips the fourth request.
			for (int expected : {5, 6, 7}) {
				int id = -1;
				region.allocator.alloc(8, id, false);
				if (id != expected)
					return;
			}
			int id = -1;
			// The fourth automatic block would need id 8, one past the table.
			region.allocator.alloc(8, id, false);
		},
		Report("RuntimeError", "Insufficient meomry space controled by allocator(block count overflow)", 142,
			ALLOCATOR_FILE));
}

TEST(MemoryAllocatorFatal, AutomaticBlockPastTheRegionEnd)
{
	ExpectFatal(
		[] {
			HeapRegion region(4096, 16);
			int id = -1;
			// One byte more than the 3944 bytes left after the table.
			region.allocator.alloc(4096 - 24 - 16 * 8 + 1, id, false);
		},
		Report("RuntimeError", "Insufficient meomry space controled by allocator", 152, ALLOCATOR_FILE));
}

// A named block used to be laid past the region end unchecked.
TEST(MemoryAllocatorFatal, NamedBlockPastTheRegionEnd)
{
	ExpectFatal(
		[] {
			HeapRegion region(4096, 16);
			int id = 3;
			// A named id goes through the same size check as an automatic one.
			region.allocator.alloc(4096 - 24 - 16 * 8 + 1, id, false);
		},
		Report("RuntimeError", "Insufficient meomry space controled by allocator", 152, ALLOCATOR_FILE));
}

// A negative size would move the empty address back over blocks already handed out.
TEST(MemoryAllocatorFatal, NegativeBlockSize)
{
	ExpectFatal(
		[] {
			HeapRegion region(4096, 16);
			int id = -1;
			region.allocator.alloc(-8, id, false);
		},
		Report("RuntimeError", "Insufficient meomry space controled by allocator", 152, ALLOCATOR_FILE));
}

TEST(MemoryAllocatorFatal, HeapRegionCannotBeReused)
{
	ExpectFatal(
		[] {
			CNormalMemoryAllocator allocator;
			// init(true) asks to reuse an existing region, which a heap allocator refuses.
			allocator.init(true);
		},
		Report("DesignError", "Normal memory can not reuse", 218, ALLOCATOR_FILE));
}

TEST(MemoryAllocatorFatal, RegionTooSmallForItsBlockTable)
{
	ExpectFatal(
		[] {
			CNormalMemoryAllocator allocator;
			// One byte short of the 152 bytes the header and a 16-entry table need.
			dwMemorySize = 24 + 8 * 16 - 1;
			maxBlockCount = 16;
			allocator.init(false);
		},
		Report("RuntimeError", "Not Enough Memory!", 183, ALLOCATOR_FILE));
}

// Settings come from currentConfig; the two indexes are watched through the probe logger, as
// a program that installs one sees them.
class AllocatorSettings : public ::testing::Test
{
protected:
	// Installed before each test so every index report reaches m_probe.
	void SetUp() override { CMonitorIndex::setProbeLogger(&m_probe); }

	void TearDown() override
	{
		// Cleared so that no later test reads this fixture's config after m_config is destroyed.
		currentConfig = nullptr;
		CMonitorIndex::setProbeLogger(nullptr);
	}

	void Configure(const std::string &text)
	{
		// mkstemp replaces the X characters with a unique name; the file is unlinked once CConfig
		// has been built from it.
		char path[] = "/tmp/orvex-allocator-XXXXXX";
		int fd = mkstemp(path);
		ASSERT_NE(fd, -1);
		ASSERT_EQ(write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
		close(fd);
		m_config.reset(new CConfig(path));
		unlink(path);
		currentConfig = m_config.get();
	}

	// The allocator indexes' records of one report of every index.
	std::vector<ProbeRecord> Indexes()
	{
		CMonitorIndex::reportAll();
		std::vector<ProbeRecord> found;
		for (const ProbeRecord &r : m_probe.Take()) {
			// Keeps records whose parameter begins with "MemoryDatabase" (14 characters) or
			// "MDBBlock" (8), which also covers their Usage variants.
			if (r.param.compare(0, 14, "MemoryDatabase") == 0 || r.param.compare(0, 8, "MDBBlock") == 0)
				found.push_back(r);
		}
		return found;
	}

	// The four records in report order: MiB taken, that share of the region, the use count and its
	// share of the block table.
	static std::vector<ProbeRecord> Expected(const char *mib, const char *mibShare, const char *useCount,
						 const char *blockShare)
	{
		return {Rec("MemoryDatabase", mib), Rec("MemoryDatabaseUsage", mibShare), Rec("MDBBlock", useCount),
			Rec("MDBBlockUsage", blockShare)};
	}

	RecordingProbeLogger m_probe;
	std::unique_ptr<CConfig> m_config;
};

// Worked by hand: the header and a 16-entry table take 24 + 16 * 8 = 152 bytes, so after a
// 16 MiB block 16 whole MiB of 64 are taken (25.00%) and the use count is 5 of 16 (31.25%);
// a named 8 MiB block adds 8 MiB (24 of 64, 37.50%) but leaves the use count; the next
// automatic block moves it to 6 (37.50%).
TEST_F(AllocatorSettings, ConfiguredSizesSetTheRegionAndTheIndexes)
{
	Configure("MemorySize=64\nMaxBlockCount=16\n");
	CNormalMemoryAllocator allocator;
	EXPECT_EQ(dwMemorySize, 67108864LL);
	EXPECT_EQ(maxBlockCount, 16);
	// Before init the indexes read zero, and init alone changes none of them.
	EXPECT_EQ(Indexes(), Expected("0", "0.00%", "0", "0.00%"));
	allocator.init(false);
	EXPECT_EQ(Indexes(), Expected("0", "0.00%", "0", "0.00%"));

	int id = -1;
	ASSERT_NE(allocator.alloc(16 << 20, id, false), nullptr);
	EXPECT_EQ(Indexes(), Expected("16", "25.00%", "5", "31.25%"));
	int named = 2;
	ASSERT_NE(allocator.alloc(8 << 20, named, false), nullptr);
	EXPECT_EQ(Indexes(), Expected("24", "37.50%", "5", "31.25%"));
	id = -1;
	ASSERT_NE(allocator.alloc(1, id, false), nullptr);
	// The named block 2 did not move automatic numbering, so the next id is 6.
	EXPECT_EQ(id, 6);
	EXPECT_EQ(Indexes(), Expected("24", "37.50%", "6", "37.50%"));

	// Lookups and refused ids change nothing.
	EXPECT_EQ(allocator.alloc(1, named, false), nullptr);
	// A lookup with size 0 still finds block 2.
	EXPECT_NE(allocator.alloc(0, named, true), nullptr);
	EXPECT_EQ(Indexes(), Expected("24", "37.50%", "6", "37.50%"));
}

TEST_F(AllocatorSettings, OnlyPositiveNumbersOverrideTheDefaults)
{
	const long long defaultSize = 4294967296LL;
	// Each case gives config text and the settings expected afterward: missing, empty, zero,
	// negative, non-numeric or oversized values keep the defaults, while a leading number is taken
	// with trailing text ignored, MemorySize in MiB.
	struct Case
	{
		const char *text;
		long long size;
		int blocks;
	} cases[] = {
		{"", defaultSize, 131072},
		{"MemorySize=\nMaxBlockCount=\n", defaultSize, 131072},
		{"MemorySize=0\nMaxBlockCount=0\n", defaultSize, 131072},
		{"MemorySize=-64\nMaxBlockCount=-8\n", defaultSize, 131072},
		{"MemorySize=lots\nMaxBlockCount=many\n", defaultSize, 131072},
		{"MemorySize= 64\n", 64LL << 20, 131072},
		{"MemorySize=12MB\nMaxBlockCount=8 blocks\n", 12LL << 20, 8},
		{"MaxBlockCount=4096\n", defaultSize, 4096},
		// Beyond what the settings can hold.
		{"MemorySize=99999999999999999999\nMaxBlockCount=4294967296\n", defaultSize, 131072},
	};
	for (const Case &c : cases) {
		Configure(c.text);
		// Overwritten so each case shows the constructor setting both values itself.
		dwMemorySize = 1;
		maxBlockCount = 1;
		CNormalMemoryAllocator allocator;
		EXPECT_EQ(dwMemorySize, c.size) << c.text;
		EXPECT_EQ(maxBlockCount, c.blocks) << c.text;
	}
}

// Worked by hand: 1 MiB taken of the default 4096 MiB is 0.02%; the use count 5 of the
// default 131072 ids is 0.00%.
TEST_F(AllocatorSettings, WithoutConfigurationTheIndexesMeasureTheDefaults)
{
	CNormalMemoryAllocator allocator;
	// init uses this small 2 MiB region, while the indexes still measure against the constructor's
	// defaults.
	dwMemorySize = 2 << 20;
	maxBlockCount = 16;
	allocator.init(false);
	int id = -1;
	ASSERT_NE(allocator.alloc(1 << 20, id, false), nullptr);
	EXPECT_EQ(Indexes(), Expected("1", "0.02%", "5", "0.00%"));
}

// Each allocator makes the indexes afresh; the registry keeps only the newest pair, which
// every allocator then updates.
TEST_F(AllocatorSettings, TheNewestAllocatorsIndexesReplaceTheEarlierOnes)
{
	Configure("MemorySize=4\nMaxBlockCount=16\n");
	CNormalMemoryAllocator first;
	first.init(false);
	Configure("MemorySize=8\nMaxBlockCount=16\n");
	CNormalMemoryAllocator second;
	// The second allocator's new indexes read zero even though the first allocator is already
	// initialized.
	EXPECT_EQ(Indexes(), Expected("0", "0.00%", "0", "0.00%"));
	int id = -1;
	ASSERT_NE(first.alloc(2 << 20, id, false), nullptr);
	// 2 MiB of the newest capacity, 8 MiB.
	EXPECT_EQ(Indexes(), Expected("2", "25.00%", "5", "31.25%"));
}

// Every segment a test makes is removed afterwards, also when the test fails. Keys come from
// the process id so that parallel runs do not meet.
class ShareMemoryAllocatorTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// A fixed high part combined with the low 24 bits of the process id; the loop steps past
		// keys whose segments already exist.
		m_key = static_cast<key_t>(0x5A000000 | (static_cast<unsigned>(getpid()) & 0xFFFFFF));
		while (shmget(m_key, 0, 0) != -1)
			m_key++;
	}

	void TearDown() override
	{
		// Looked up again by key because the test may never have held the segment's id.
		int id = shmget(m_key, 0, 0);
		if (id != -1)
			shmctl(id, IPC_RMID, nullptr);
	}

	// A 64 KiB segment with 32 table entries; it is called after each allocator's constructor
	// because the constructor restores the defaults.
	static void SmallSettings()
	{
		dwMemorySize = 1 << 16;
		maxBlockCount = 32;
	}

	key_t m_key = 0;
};

TEST_F(ShareMemoryAllocatorTest, CreatesOwnerOnlySegmentUnderTheCallersKey)
{
	CShareMemoryAllocator allocator(m_key);
	SmallSettings();
	allocator.init(false);
	int id = shmget(m_key, 0, 0);
	ASSERT_NE(id, -1);
	struct shmid_ds info;
	ASSERT_EQ(shmctl(id, IPC_STAT, &info), 0);
	// Only the owner may read and write the segment.
	EXPECT_EQ(info.shm_perm.mode & 0777, 0600u);
	EXPECT_EQ(info.shm_segsz, static_cast<size_t>(1 << 16));
	EXPECT_TRUE(allocator.isValid());
	int block = -1;
	EXPECT_NE(allocator.alloc(100, block, false), nullptr);
	EXPECT_EQ(block, 5);
}

TEST_F(ShareMemoryAllocatorTest, NeverTakesOverAnExistingSegment)
{
	// A segment created outside the allocator under the same key; init(false) must fail and leave
	// its contents alone.
	int id = shmget(m_key, 1 << 16, IPC_CREAT | IPC_EXCL | 0600);
	ASSERT_NE(id, -1);
	char *other = static_cast<char *>(shmat(id, nullptr, 0));
	strcpy(other, "someone else's data");
	key_t key = m_key;
	ExpectFatal(
		[key] {
			CShareMemoryAllocator allocator(key);
			SmallSettings();
			allocator.init(false);
		},
		Report("RuntimeError", "Not Enough Memory!", 183, ALLOCATOR_FILE));
	EXPECT_STREQ(other, "someone else's data");
	shmdt(other);
}

TEST_F(ShareMemoryAllocatorTest, ReuseWithoutSegmentIsAnError)
{
	key_t key = m_key;
	ExpectFatal(
		[key] {
			CShareMemoryAllocator allocator(key);
			SmallSettings();
			allocator.init(true);
		},
		Report("RuntimeError", "Reuse Memory Error!", 201, ALLOCATOR_FILE));
}

TEST_F(ShareMemoryAllocatorTest, ReuseOfSegmentWithoutTheRegionLayoutIsRefused)
{
	// A zero-filled segment of the right size has no region header, so reuse is refused.
	ASSERT_NE(shmget(m_key, 1 << 16, IPC_CREAT | IPC_EXCL | 0600), -1);
	key_t key = m_key;
	ExpectFatal(
		[key] {
			CShareMemoryAllocator allocator(key);
			SmallSettings();
			allocator.init(true);
		},
		Report("RuntimeError", "Invalid Memory Reuse!", 198, ALLOCATOR_FILE));
}

// The region holds absolute addresses, so it cannot serve at a second address while the
// first attachment is still there.
TEST_F(ShareMemoryAllocatorTest, ReuseBesideTheLiveAttachmentIsRefused)
{
	key_t key = m_key;
	ExpectFatal(
		[key] {
			CShareMemoryAllocator first(key);
			SmallSettings();
			first.init(false);
			CShareMemoryAllocator second(key);
			SmallSettings();
			second.init(true);
		},
		Report("RuntimeError", "Invalid Memory Reuse!", 198, ALLOCATOR_FILE));
}

TEST_F(ShareMemoryAllocatorTest, LaterProcessFindsBlocksByTheirIds)
{
	key_t key = m_key;
	// Each child is a separate process; the segment outlives the first child, and the second
	// attaches it afresh and finds blocks only through the table stored inside it.
	ChildResult built = RunInChild([key] {
		CShareMemoryAllocator allocator(key);
		SmallSettings();
		allocator.init(false);
		int id = -1;
		strcpy(static_cast<char *>(allocator.alloc(16, id, false)), "automatic");
		int named = 2;
		strcpy(static_cast<char *>(allocator.alloc(16, named, false)), "named");
		printf("%d", id);
	});
	ASSERT_EQ(built.out, "5");
	ChildResult reused = RunInChild([key] {
		CShareMemoryAllocator allocator(key);
		SmallSettings();
		allocator.init(true);
		int five = 5;
		int two = 2;
		int next = -1;
		// Lookups by id with size 0 return the strings the first process wrote.
		printf("%s,%s,", static_cast<char *>(allocator.alloc(0, five, true)),
			static_cast<char *>(allocator.alloc(0, two, true)));
		// Automatic numbering continues from the stored state: 5 is taken, so the next id is 6.
		allocator.alloc(16, next, false);
		printf("%d", next);
	});
	EXPECT_EQ(reused.out, "automatic,named,6");
	EXPECT_FALSE(reused.Failed());
}

} // namespace
