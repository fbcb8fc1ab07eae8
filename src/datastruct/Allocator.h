// Numbered memory blocks carved from one large region, on the heap or in System V shared
// memory, for the memory-database kit. A block is never given back; its address is kept in a
// table at the start of the region so that a later process attaching the same segment finds
// every container again by its block id. One thread of one process at a time: nothing is locked.
#ifndef ORVEX_DATASTRUCT_ALLOCATOR_H
#define ORVEX_DATASTRUCT_ALLOCATOR_H

#include <sys/types.h>

// Region size in bytes and number of block-table entries; every allocator's constructor sets
// them again (defaults, then "MemorySize" in MiB and "MaxBlockCount" from currentConfig), and
// init and alloc read the values current at their call.
extern long long dwMemorySize;
extern int maxBlockCount;

class IMemoryAllocator
{
public:
	virtual ~IMemoryAllocator() {}
	// With reuse: the block an earlier user left under blockId, or null. Otherwise a new block
	// of size bytes under blockId, or under the next free id when blockId is -1 (written back);
	// null when a named id is taken.
	virtual void *alloc(int size, int &blockId, bool reuse) = 0;
	virtual void init(bool reuse) = 0;
};

class CMemoryAllocator : public IMemoryAllocator
{
public:
	// Reads the settings and makes the process's two monitor indexes afresh.
	CMemoryAllocator();

	void *alloc(int size, int &blockId, bool reuse) override;
	// Lays out a fresh region, or checks one built earlier at this same address.
	void init(bool reuse) override;

	bool IsBlockUsed(int blockId);
	int GetUseCount();
	void UpdateUseCount(int useCount);
	char *GetEmptyAddress();
	void UpdateEmptyAddress(char *address);
	// True when the region records its own address as its first word.
	bool isValid();
	// Publishes the use count and the whole MiB taken to the monitor indexes "MDBBlock" and
	// "MemoryDatabase" of the most recently constructed allocator.
	void writeLog();

protected:
	char *m_regionStart; // set by the subclass's init; null when it could not get a region

private:
	struct TRegionHeader *Header();
	char **Table();
	void *TakeBlock(int size, int blockId);

	char *m_table;
	char *m_regionEnd;
};

// The region lives in a shared-memory segment under the caller's key, created exclusively
// with mode 0600; the segment outlives the process and is never detached here.
class CShareMemoryAllocator : public CMemoryAllocator
{
public:
	explicit CShareMemoryAllocator(key_t key);
	// Reuse attaches where the region was built, so that its recorded addresses hold.
	void init(bool reuse) override;

private:
	key_t m_key;
};

// The region lives on the heap, for this process only; it is freed with the allocator, so
// the containers built in it must go first.
class CNormalMemoryAllocator : public CMemoryAllocator
{
public:
	~CNormalMemoryAllocator() override;
	void init(bool reuse) override;
};

#endif
