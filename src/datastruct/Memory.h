// A bump-pointer pool of fixed-size heap blocks from which small strings are carved and
// never given back: everything handed out lives as long as the process. One thread at a
// time. The pool owns its blocks and never frees them.
#ifndef ORVEX_DATASTRUCT_MEMORY_H
#define ORVEX_DATASTRUCT_MEMORY_H

#include "utility/BaseObject.h"

class CMemory : public CBaseObject
{
public:
	// Takes the first block at once.
	explicit CMemory(int blockSize);
	~CMemory() override;
	CMemory(const CMemory &) = delete;
	CMemory &operator=(const CMemory &) = delete;

	int isA(const char *name) override;
	const char *getType() override;
	// "CMemory:block_size=%d,offset=%d"
	void output(CLogger *logger, int indent) override;

	// length bytes, not cleared and not aligned. A full block is left behind for a new
	// one. More than the block size (or a negative length) is a design error.
	char *alloc(int length);
	// A terminated copy of text.
	char *dup(const char *text);
	// A copy of length bytes, no terminator added.
	char *dup(const char *data, int length);

private:
	void newBlock();

	int m_blockSize;
	char *m_blockStart;
	char *m_cursor;
};

// The pool of the configuration strings: 10240-byte blocks.
extern CMemory stringMemory;

#endif
