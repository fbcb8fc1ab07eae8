// A pool of equal-sized units carved from allocator blocks: free units are chained through
// their first 8 bytes and a bitmap per block marks the units in use. Everything the pool
// knows lives inside its blocks, so another pool object can take it over by its reuse id.
// One thread at a time; the allocator is not owned, the blocks stay in its region for ever.
#ifndef ORVEX_DATASTRUCT_CFIXMEM_H
#define ORVEX_DATASTRUCT_CFIXMEM_H

#include <stdio.h>

#include <vector>

#include "datastruct/Allocator.h"
#include "utility/BaseObject.h"

struct TFixMemHeader;

class CFixMem : public CBaseObject
{
public:
	// reuseId -1 asks the allocator for an automatic id when not reusing.
	CFixMem(int unitSize, int unitsPerBlock, IMemoryAllocator *allocator, bool reuse = false,
		int reuseId = -1, int readOnly = 0, int minUnitsPerBlock = 1);
	~CFixMem() override;
	CFixMem(const CFixMem &) = delete;
	CFixMem &operator=(const CFixMem &) = delete;

	int isA(const char *name) override;
	// One line per block.
	void output(CLogger *logger, int indent) override;
	const char *getType() override;

	// Not cleared. The unit freed last is handed out first.
	virtual void *alloc();
	virtual void free(const void *unit);
	// Frees count units with consecutive ids from the unit's id; a null unit frees nothing.
	void free(const void *unit, int count);
	virtual void freeAll();
	virtual int getCount();
	// Units in use in id order; one iteration at a time, ended by any growth of the pool.
	virtual void *getFirst();
	virtual void *getNext();
	virtual void endGet();
	// The unit with this id when it is in use, else null.
	virtual void *getObject(int id);
	virtual void updateObject(const void *unit);
	virtual void *getStartAddress();
	virtual int getMemoryBlockID();
	virtual bool checkAddress(const void *address);

	unsigned *GetCountPtr();
	int GetReuseID() const { return m_reuseId; }
	int GetBlockID(const void *unit);
	// Index of the block holding the address; -1 below the first block.
	int getIDByAddress(const void *address);
	bool GetBlockUsedState(int id);
	bool GetBlockUsedState(const void *unit);
	void SetBlockUsedState(int id, bool used);
	void SetBlockUsedState(const void *unit, bool used);
	void IncreaseUseCount(const void *unit);
	void DecreaseUseCount(const void *unit);
	// Builds block n, or (block 0 with reuse) takes over the pool under reuseId.
	void InitialMemoryBlock(int blockNo, bool reuse, int reuseId, bool keepFreeHead);
	void dump(FILE *stream);

private:
	unsigned char *Bitmap(int blockIndex);
	char *ChainUnits(int blockIndex, char *last);
	void TakeOver(int reuseId);

	TFixMemHeader *m_header;
	std::vector<char *> m_blocks; // first unit of each block, in block order
	int m_cursor;                 // -1 before the first step, -2 when no iteration runs
	int m_readOnly;
	int m_highWater;              // above every id marked in use since the count was last 0
	int m_bitmapLength;
	int m_unitSize;
	int m_alignedUnitSize;
	int m_unitsPerBlock;
	int m_memoryBlockId;
	IMemoryAllocator *m_allocator;
	int m_reuseId;
};

#endif
