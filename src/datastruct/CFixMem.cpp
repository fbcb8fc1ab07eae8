/*
 * Hands out equal-sized units from blocks taken from an IMemoryAllocator and keeps all pool state
 * inside those blocks. Block 0 starts with a TFixMemHeader, and each later block starts with a
 * TFixMemBlockHeader chained from the header's next pointer; in both, the header is followed by a
 * bitmap of units in use and then the units. m_blocks records each block's first unit, and from it
 * ids, bitmap bits and addresses are derived both ways. alloc pops the singly linked free list and
 * grows the pool by one block when the list is empty; free pushes a unit back.
 */
#include "datastruct/CFixMem.h"

#include <stdint.h>
#include <string.h>

#include "utility/Errors.h"
#include "utility/Logger.h"

// Starts the pool's first block; host order, absolute addresses.
struct TFixMemHeader
{
	unsigned unitSize;
	int unitsPerBlock;
	int alignedUnitSize;
	unsigned allocCount;
	int unused;
	int blockCount;
	char *freeHead;
	char *next; // second block
};
static_assert(sizeof(TFixMemHeader) == 40, "pool header layout");

// Starts every further block.
struct TFixMemBlockHeader
{
	char *firstUnit;
	char *next;
};
static_assert(sizeof(TFixMemBlockHeader) == 16, "block header layout");

// Free units link through their first bytes, which need not be aligned for a pointer.
static char *NextFree(const char *unit)
{
	char *next;
	memcpy(&next, unit, sizeof(next));
	return next;
}

static void SetNextFree(char *unit, char *next)
{
	memcpy(unit, &next, sizeof(next));
}

static uintptr_t Address(const void *p)
{
	return reinterpret_cast<uintptr_t>(p);
}

CFixMem::CFixMem(int unitSize, int unitsPerBlock, IMemoryAllocator *allocator, bool reuse, int reuseId,
	int readOnly, int minUnitsPerBlock)
	: m_header(nullptr), m_cursor(-2), m_readOnly(readOnly), m_highWater(0), m_unitSize(unitSize),
	  m_memoryBlockId(-1), m_allocator(allocator), m_reuseId(reuseId)
{
	// A free unit must hold its link; a block must hold a unit.
	m_alignedUnitSize = unitSize <= 8 ? 8 : (unitSize + 7) / 8 * 8;
	// The larger request wins and the floor of 1 keeps a block from being empty: (0, 1) gives 1,
	// (4096, 1) gives 4096.
	m_unitsPerBlock = unitsPerBlock > minUnitsPerBlock ? unitsPerBlock : minUnitsPerBlock;
	if (m_unitsPerBlock < 1)
		m_unitsPerBlock = 1;
	// Bitmap bytes, one bit per unit rounded up to whole 64-bit words: 4096 units give 64 words,
	// 512 bytes; 1 unit gives 8 bytes. Being a multiple of 8, it keeps the units after the 40- or
	// 16-byte header 8-aligned relative to the block start.
	m_bitmapLength = 8 * ((m_unitsPerBlock - 1) / 64 + 1);
	InitialMemoryBlock(0, reuse, reuseId, true);
	// Read after InitialMemoryBlock, which stores reuseId into m_reuseId and passes that member to
	// the allocator.
	m_memoryBlockId = m_reuseId;
}

CFixMem::~CFixMem()
{
}

int CFixMem::isA(const char *name)
{
	// Matches its own type name and otherwise defers to the base class.
	return strcmp(name, "CFixMem") == 0 || CBaseObject::isA(name);
}

const char *CFixMem::getType()
{
	return "CFixMem";
}

void *CFixMem::alloc()
{
	if (m_readOnly)
		REPORT_DESIGN_ERROR("m_readOnly fix memory can not alloc", 66);
	// An empty free list means every unit is in use. The new block takes index blockCount and
	// becomes the free list, and building it ends any running iteration.
	if (m_header->freeHead == nullptr)
		InitialMemoryBlock(m_header->blockCount, false, -1, false);
	char *unit = m_header->freeHead;
	m_header->freeHead = NextFree(unit);
	m_header->allocCount++;
	SetBlockUsedState(unit, true);
	int id = GetBlockID(unit);
	// Ids are dense per block, so m_highWater bounds the walk of getNext.
	if (id >= m_highWater)
		m_highWater = id + 1;
	return unit;
}

void CFixMem::free(const void *unit)
{
	if (m_readOnly)
		REPORT_DESIGN_ERROR("m_readOnly fix memory can not free", 81);
	// The bitmap check turns a second free of a unit, or a free of a unit never allocated, into a
	// design error before the list is touched.
	if (!checkAddress(unit) || !GetBlockUsedState(unit))
		REPORT_DESIGN_ERROR("Incorrect object to be free", 87);
	char *freed = static_cast<char *>(const_cast<void *>(unit));
	SetNextFree(freed, m_header->freeHead);
	m_header->freeHead = freed;
	// With nothing in use, the iteration bound drops to 0. The freed unit is the next one alloc
	// hands out.
	if (--m_header->allocCount == 0)
		m_highWater = 0;
	SetBlockUsedState(unit, false);
}

void CFixMem::free(const void *unit, int count)
{
	if (unit == nullptr)
		return;
	if (!checkAddress(unit))
		REPORT_DESIGN_ERROR("Incorrect object to be free", 87);
	int first = GetBlockID(unit);
	// Ids run on across blocks: with 4096 units per block, id 4095 and count 2 free the last unit
	// of block 0 and the first of block 1. An id not in use, or past the pool, is a design error.
	for (int id = first; id < first + count; id++) {
		void *each = getObject(id);
		if (each == nullptr)
			REPORT_DESIGN_ERROR("Incorrect object to be free", 87);
		free(each);
	}
}

void CFixMem::freeAll()
{
	char *next = nullptr;
	// Chaining from the last block backwards lets each block's last unit link to the next block's
	// first, so the rebuilt list hands out ids from 0 upward.
	for (int i = static_cast<int>(m_blocks.size()) - 1; i >= 0; i--) {
		memset(Bitmap(i), 0, static_cast<size_t>(m_bitmapLength));
		next = ChainUnits(i, next);
	}
	m_header->allocCount = 0;
	m_header->freeHead = next;
}

// Links block i's units in address order, the last to next; returns the first unit.
char *CFixMem::ChainUnits(int blockIndex, char *next)
{
	char *first = m_blocks[blockIndex];
	// Walking down from the last unit makes each unit point at its higher neighbour.
	for (int u = m_unitsPerBlock - 1; u >= 0; u--) {
		char *unit = first + static_cast<size_t>(u) * m_alignedUnitSize;
		SetNextFree(unit, next);
		next = unit;
	}
	return first;
}

int CFixMem::getCount()
{
	return static_cast<int>(m_header->allocCount);
}

unsigned *CFixMem::GetCountPtr()
{
	return &m_header->allocCount;
}

void *CFixMem::getFirst()
{
	// Starts at -1 so that the first getNext step lands on id 0.
	m_cursor = -1;
	return getNext();
}

void *CFixMem::getNext()
{
	if (m_cursor == -2)
		return nullptr;
	for (;;) {
		m_cursor++;
		// No id at or above m_highWater has been marked in use since the count was last 0, so the
		// walk stops there and ends the iteration.
		if (m_cursor >= m_highWater) {
			m_cursor = -2;
			return nullptr;
		}
		void *unit = getObject(m_cursor);
		if (unit != nullptr)
			return unit;
	}
}

void CFixMem::endGet()
{
	m_cursor = -2;
}

void *CFixMem::getObject(int id)
{
	// An id beyond the blocks built is a design error, whereas an id merely not in use returns
	// null.
	if (id < 0 || id >= static_cast<int>(m_blocks.size()) * m_unitsPerBlock)
		REPORT_DESIGN_ERROR("invalid id in getting CFixMem object", 206);
	if (!GetBlockUsedState(id))
		return nullptr;
	// Example: with 4096 units per block and 16-byte aligned units, id 5000 is unit 904 of block
	// 1, 14464 bytes past its first unit.
	return m_blocks[id / m_unitsPerBlock] + static_cast<size_t>(id % m_unitsPerBlock) * m_alignedUnitSize;
}

void CFixMem::updateObject(const void *)
{
	if (m_readOnly)
		REPORT_DESIGN_ERROR("m_readOnly fix memory can not update", 218);
}

void *CFixMem::getStartAddress()
{
	return m_blocks[0];
}

int CFixMem::getMemoryBlockID()
{
	return m_memoryBlockId;
}

int CFixMem::getIDByAddress(const void *address)
{
	uintptr_t a = Address(address);
	int lo = 0;
	int hi = static_cast<int>(m_blocks.size());
	// Binary search for the last block whose first unit is at or below the address; it presumes
	// m_blocks rises in address. An address below block 0 gives -1, and an address past the last
	// block still gives that block's index.
	while (lo < hi) {
		int mid = lo + (hi - lo) / 2;
		if (Address(m_blocks[mid]) <= a)
			lo = mid + 1;
		else
			hi = mid;
	}
	return lo - 1;
}

bool CFixMem::checkAddress(const void *address)
{
	int block = getIDByAddress(address);
	if (block < 0)
		return false;
	uintptr_t offset = Address(address) - Address(m_blocks[block]);
	// Rejects addresses between units or past a block's units: with 16-byte units, offset 40 fails
	// the modulus and offset 16 times unitsPerBlock fails the bound.
	return offset % static_cast<uintptr_t>(m_alignedUnitSize) == 0 &&
	       offset < static_cast<uintptr_t>(m_unitsPerBlock) * static_cast<uintptr_t>(m_alignedUnitSize);
}

int CFixMem::GetBlockID(const void *unit)
{
	// No range check here: the address must lie inside a block, as checkAddress confirms for free.
	int block = getIDByAddress(unit);
	uintptr_t offset = Address(unit) - Address(m_blocks[block]);
	return block * m_unitsPerBlock + static_cast<int>(offset / static_cast<uintptr_t>(m_alignedUnitSize));
}

unsigned char *CFixMem::Bitmap(int blockIndex)
{
	// In both block layouts the bitmap lies immediately before the first unit.
	return reinterpret_cast<unsigned char *>(m_blocks[blockIndex] - m_bitmapLength);
}

// The most significant bit of a bitmap byte stands for the lowest unit.
bool CFixMem::GetBlockUsedState(int id)
{
	int u = id % m_unitsPerBlock;
	// Example: unit 10 of a block reads byte 1 shifted right by 5, that is, mask 0x20.
	return (Bitmap(id / m_unitsPerBlock)[u / 8] >> (7 - u % 8)) & 1;
}

bool CFixMem::GetBlockUsedState(const void *unit)
{
	return GetBlockUsedState(GetBlockID(unit));
}

void CFixMem::SetBlockUsedState(int id, bool used)
{
	int u = id % m_unitsPerBlock;
	unsigned char &byte = Bitmap(id / m_unitsPerBlock)[u / 8];
	unsigned char bit = static_cast<unsigned char>(0x80u >> (u % 8));
	byte = static_cast<unsigned char>(used ? byte | bit : byte & ~bit);
}

void CFixMem::SetBlockUsedState(const void *unit, bool used)
{
	SetBlockUsedState(GetBlockID(unit), used);
}

void CFixMem::IncreaseUseCount(const void *)
{
	// Adjusts the count alone; the free list and the bitmap stay as they are.
	m_header->allocCount++;
}

void CFixMem::DecreaseUseCount(const void *)
{
	m_header->allocCount--;
}

void CFixMem::InitialMemoryBlock(int blockNo, bool reuse, int reuseId, bool keepFreeHead)
{
	// Any block change ends a running iteration.
	m_cursor = -2;
	if (reuse) {
		TakeOver(reuseId);
		return;
	}
	size_t units = static_cast<size_t>(m_unitsPerBlock) * m_alignedUnitSize;
	if (blockNo == 0) {
		m_reuseId = reuseId;
		// Block 0 holds the 40-byte header, the bitmap and the units, e.g. 40 + 512 + 4096 × 16
		// bytes.
		int size = static_cast<int>(sizeof(TFixMemHeader) + m_bitmapLength + units);
		char *block = static_cast<char *>(m_allocator->alloc(size, m_reuseId, false));
		if (block == nullptr)
			REPORT_RUNTIME_ERROR("Insufficient memory space", 30);
		m_header = reinterpret_cast<TFixMemHeader *>(block);
		// A zeroed bitmap marks every unit free.
		memset(block + sizeof(TFixMemHeader), 0, static_cast<size_t>(m_bitmapLength));
		m_blocks.push_back(block + sizeof(TFixMemHeader) + m_bitmapLength);
		m_header->unitSize = static_cast<unsigned>(m_unitSize);
		m_header->unitsPerBlock = m_unitsPerBlock;
		m_header->alignedUnitSize = m_alignedUnitSize;
		m_header->allocCount = 0;
		m_header->unused = 0;
		m_header->blockCount = 1;
		m_header->next = nullptr;
		m_header->freeHead = m_blocks.back();
	} else {
		int blockId = -1;
		int size = static_cast<int>(sizeof(TFixMemBlockHeader) + m_bitmapLength + units);
		char *block = static_cast<char *>(m_allocator->alloc(size, blockId, false));
		if (block == nullptr)
			REPORT_RUNTIME_ERROR("Insufficient memory space", 30);
		TFixMemBlockHeader *blockHeader = reinterpret_cast<TFixMemBlockHeader *>(block);
		blockHeader->firstUnit = block + sizeof(TFixMemBlockHeader) + m_bitmapLength;
		blockHeader->next = nullptr;
		memset(block + sizeof(TFixMemBlockHeader), 0, static_cast<size_t>(m_bitmapLength));
		m_blocks.push_back(blockHeader->firstUnit);
		// New blocks go at the end of the chain that starts at the header, matching the order of
		// m_blocks that TakeOver rebuilds.
		char **link = &m_header->next;
		while (*link != nullptr)
			link = &reinterpret_cast<TFixMemBlockHeader *>(*link)->next;
		*link = block;
		m_header->blockCount++;
		// alloc passes false only when the free list is empty, so redirecting the list to the new
		// block loses no units; block 0 sets its head above regardless of this flag.
		if (!keepFreeHead)
			m_header->freeHead = m_blocks.back();
	}
	// Links the newest block's units in address order, with the last unit ending the list.
	ChainUnits(static_cast<int>(m_blocks.size()) - 1, nullptr);
}

// The free list, bitmaps and count stay as the earlier user left them.
void CFixMem::TakeOver(int reuseId)
{
	m_reuseId = reuseId;
	// Asks with size 0 and the reuse flag set; the header found must match this object's geometry.
	char *block = static_cast<char *>(m_allocator->alloc(0, m_reuseId, true));
	if (block == nullptr)
		REPORT_RUNTIME_ERROR("Insufficient memory space", 30);
	m_header = reinterpret_cast<TFixMemHeader *>(block);
	// The aligned size and the bitmap length are derived from these values, so a mismatch would
	// misplace every unit and bit.
	if (m_header->unitSize != static_cast<unsigned>(m_unitSize) || m_header->alignedUnitSize != m_alignedUnitSize ||
	    m_header->unitsPerBlock != m_unitsPerBlock)
		REPORT_DESIGN_ERROR("Invalid unit size or max unit while reuse normal memory", 448);
	m_blocks.clear();
	// Rebuilds m_blocks by following the same chain that InitialMemoryBlock wrote.
	m_blocks.push_back(block + sizeof(TFixMemHeader) + m_bitmapLength);
	for (char *next = m_header->next; next != nullptr;) {
		TFixMemBlockHeader *blockHeader = reinterpret_cast<TFixMemBlockHeader *>(next);
		m_blocks.push_back(blockHeader->firstUnit);
		next = blockHeader->next;
	}
	// No mark is stored in the region; every id in use lies below the pool's size.
	m_highWater = m_header->allocCount == 0 ? 0 : static_cast<int>(m_blocks.size()) * m_unitsPerBlock;
}

void CFixMem::output(CLogger *logger, int indent)
{
	checkType("CFixMem", __FILE__, __LINE__);
	// Each line repeats the pool-wide figures alongside one block's first unit.
	for (char *first : m_blocks)
		logger->output(indent, 0, "CFixMem:%s:unit_size=%d,max_unit=%d,alloc_unit=%d,address=%p,",
			m_readOnly ? "m_readOnly" : "readWrite", static_cast<int>(m_header->unitSize),
			m_header->unitsPerBlock, static_cast<int>(m_header->allocCount), static_cast<void *>(first));
}

void CFixMem::dump(FILE *stream)
{
	char *head = m_header->freeHead;
	char *next = head == nullptr ? nullptr : NextFree(head);
	fprintf(stream, "CFixMem={ this=%p\n", static_cast<void *>(this));
	fprintf(stream, "\tUnitSize=%d,  maxUnit=%d\n", static_cast<int>(m_header->unitSize), m_header->unitsPerBlock);
	for (size_t i = 0; i < m_blocks.size(); i++)
		fprintf(stream, "\tmyMemory %d = %p\n", static_cast<int>(i), static_cast<void *>(m_blocks[i]));
	// The link lives in a free unit's first bytes, so &(pHead->pNext) prints the same address as
	// pHead.
	fprintf(stream, "\tpHead=%p,    pHead->pNext=%p,  &(pHead->pNext)=%p\n", static_cast<void *>(head),
		static_cast<void *>(next), static_cast<void *>(head));
	// m_lastId shows the iteration cursor.
	fprintf(stream, "\tallocCount=%d, m_lastId=%d\n", static_cast<int>(m_header->allocCount), m_cursor);
	fprintf(stream, "}\n");
}
