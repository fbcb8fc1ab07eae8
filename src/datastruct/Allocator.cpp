#include "datastruct/Allocator.h"

#include <limits.h>
#include <stdlib.h>
#include <string.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "utility/Config.h"
#include "utility/Errors.h"
#include "utility/MonitorIndexKinds.h"

long long dwMemorySize = 4294967296LL;
int maxBlockCount = 131072;

// The indexes of the most recently constructed allocator; each construction replaces them,
// so the registry holds one pair whatever the number of allocators.
static CIntUsageMonitorIndex *g_pMemoryIndex = nullptr;
static CIntUsageMonitorIndex *g_pBlockIndex = nullptr;
static const int MONITOR_FREQUENCY = 20;
static const int MIB_SHIFT = 20;

// The start of every region; the block table follows it. Host order, absolute addresses.
struct TRegionHeader
{
	char *self;         // where the region was built
	int one;            // always 1
	int useCount;       // where the next automatic id search starts
	char *emptyAddress; // first free byte
};
static_assert(sizeof(TRegionHeader) == 24, "region header layout");

// Automatic ids start above the ones callers name for their fixed containers.
static const int FIRST_AUTOMATIC_ID = 5;

// A positive whole number from the configuration, or 0 when the key is missing or holds
// anything else.
static long ConfiguredNumber(const char *name)
{
	const char *text = currentConfig->getConfig(name);
	long value = strtol(text != nullptr ? text : "", nullptr, 10);
	return value > 0 ? value : 0;
}

CMemoryAllocator::CMemoryAllocator() : m_regionStart(nullptr), m_table(nullptr), m_regionEnd(nullptr)
{
	dwMemorySize = 4294967296LL;
	maxBlockCount = 131072;
	if (currentConfig != nullptr) {
		// Sizes that do not fit the settings' types keep the defaults.
		long size = ConfiguredNumber("MemorySize");
		if (size > 0 && size <= (LLONG_MAX >> MIB_SHIFT))
			dwMemorySize = static_cast<long long>(size) << MIB_SHIFT;
		long blocks = ConfiguredNumber("MaxBlockCount");
		if (blocks > 0 && blocks <= INT_MAX)
			maxBlockCount = static_cast<int>(blocks);
	}
	delete g_pMemoryIndex;
	delete g_pBlockIndex;
	int mebibytes = static_cast<int>(dwMemorySize >> MIB_SHIFT);
	g_pMemoryIndex = new CIntUsageMonitorIndex("MemoryDatabase", mebibytes, MONITOR_FREQUENCY);
	g_pBlockIndex = new CIntUsageMonitorIndex("MDBBlock", maxBlockCount, MONITOR_FREQUENCY);
}

void CMemoryAllocator::writeLog()
{
	g_pBlockIndex->setValue(GetUseCount());
	g_pMemoryIndex->setValue(static_cast<int>((GetEmptyAddress() - m_table) >> MIB_SHIFT));
}

TRegionHeader *CMemoryAllocator::Header()
{
	return reinterpret_cast<TRegionHeader *>(m_table);
}

char **CMemoryAllocator::Table()
{
	return reinterpret_cast<char **>(m_table + sizeof(TRegionHeader));
}

bool CMemoryAllocator::IsBlockUsed(int blockId)
{
	if (static_cast<unsigned>(blockId) >= static_cast<unsigned>(maxBlockCount))
		return true;
	return Table()[blockId] != nullptr;
}

int CMemoryAllocator::GetUseCount()
{
	return Header()->useCount;
}

void CMemoryAllocator::UpdateUseCount(int useCount)
{
	Header()->useCount = useCount;
}

char *CMemoryAllocator::GetEmptyAddress()
{
	return Header()->emptyAddress;
}

void CMemoryAllocator::UpdateEmptyAddress(char *address)
{
	Header()->emptyAddress = address;
}

bool CMemoryAllocator::isValid()
{
	return m_regionStart != nullptr && reinterpret_cast<TRegionHeader *>(m_regionStart)->self == m_regionStart;
}

void *CMemoryAllocator::alloc(int size, int &blockId, bool reuse)
{
	if (reuse) {
		if (static_cast<unsigned>(blockId) < static_cast<unsigned>(maxBlockCount))
			return Table()[blockId];
		return nullptr;
	}
	if (blockId == -1) {
		int id = GetUseCount();
		while (IsBlockUsed(id)) {
			if (id >= maxBlockCount)
				REPORT_RUNTIME_ERROR("Insufficient meomry space controled by allocator(block count overflow)", 142);
			id++;
		}
		blockId = id;
		UpdateUseCount(id);
		return TakeBlock(size, id);
	}
	if (IsBlockUsed(blockId))
		return nullptr;
	return TakeBlock(size, blockId);
}

// Named and automatic blocks alike must end inside the region.
void *CMemoryAllocator::TakeBlock(int size, int blockId)
{
	char *block = GetEmptyAddress();
	if (size < 0 || size > m_regionEnd - block)
		REPORT_RUNTIME_ERROR("Insufficient meomry space controled by allocator", 152);
	UpdateEmptyAddress(block + size);
	Table()[blockId] = block;
	writeLog();
	return block;
}

void CMemoryAllocator::init(bool reuse)
{
	if (reuse) {
		if (m_regionStart == nullptr)
			REPORT_RUNTIME_ERROR("Reuse Memory Error!", 201);
		if (!isValid())
			REPORT_RUNTIME_ERROR("Invalid Memory Reuse!", 198);
		m_table = m_regionStart;
		m_regionEnd = m_regionStart + dwMemorySize;
		return;
	}
	long long tableBytes = static_cast<long long>(sizeof(char *)) * maxBlockCount;
	if (m_regionStart == nullptr || dwMemorySize < static_cast<long long>(sizeof(TRegionHeader)) + tableBytes)
		REPORT_RUNTIME_ERROR("Not Enough Memory!", 183);
	m_table = m_regionStart;
	m_regionEnd = m_regionStart + dwMemorySize;
	TRegionHeader *header = Header();
	header->self = m_regionStart;
	header->one = 1;
	header->useCount = FIRST_AUTOMATIC_ID;
	header->emptyAddress = m_regionStart + sizeof(TRegionHeader) + tableBytes;
	memset(Table(), 0, static_cast<size_t>(tableBytes));
}

CShareMemoryAllocator::CShareMemoryAllocator(key_t key) : m_key(key)
{
}

// A region is only usable where it was built, since it holds absolute addresses: when the
// system places the segment elsewhere, try the recorded address before giving up.
static char *AttachWhereBuilt(int shmId)
{
	void *anywhere = shmat(shmId, nullptr, 0);
	if (anywhere == reinterpret_cast<void *>(-1))
		return nullptr;
	char *region = static_cast<char *>(anywhere);
	char *built = reinterpret_cast<TRegionHeader *>(region)->self;
	if (built == region || built == nullptr)
		return region;
	void *there = shmat(shmId, built, 0);
	if (there == reinterpret_cast<void *>(-1))
		return region;
	shmdt(region);
	return static_cast<char *>(there);
}

void CShareMemoryAllocator::init(bool reuse)
{
	// Never take over a segment someone else made: creation is exclusive.
	int flags = reuse ? 0600 : IPC_CREAT | IPC_EXCL | 0600;
	int shmId = shmget(m_key, static_cast<size_t>(dwMemorySize), flags);
	m_regionStart = nullptr;
	if (shmId != -1) {
		if (reuse) {
			m_regionStart = AttachWhereBuilt(shmId);
		} else {
			void *region = shmat(shmId, nullptr, 0);
			if (region != reinterpret_cast<void *>(-1))
				m_regionStart = static_cast<char *>(region);
		}
	}
	CMemoryAllocator::init(reuse);
}

CNormalMemoryAllocator::~CNormalMemoryAllocator()
{
	::free(m_regionStart);
}

void CNormalMemoryAllocator::init(bool reuse)
{
	if (reuse)
		REPORT_DESIGN_ERROR("Normal memory can not reuse", 218);
	::free(m_regionStart);
	m_regionStart = static_cast<char *>(malloc(static_cast<size_t>(dwMemorySize)));
	CMemoryAllocator::init(false);
}
