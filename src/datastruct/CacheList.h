// First-in, first-out byte store in chained blocks. A pushed string never spans two blocks,
// so it stays addressable in place until it is consumed. No lock: the owner serialises
// every call. The list owns its blocks; callers own nothing it returns past the next pop.
#ifndef ORVEX_DATASTRUCT_CACHELIST_H
#define ORVEX_DATASTRUCT_CACHELIST_H

class CCacheList
{
public:
	explicit CCacheList(int blockSize);
	virtual ~CCacheList();
	CCacheList(const CCacheList &) = delete;
	CCacheList &operator=(const CCacheList &) = delete;

	// Copies the bytes behind the tail and returns where they now lie; null for a negative
	// length. A string longer than the block size gets a block of its own size.
	void *PushBack(const void *data, int length);
	// The head block's first unread byte, length cut to what that block holds; null (length
	// unchanged) when the head block is empty.
	void *GetData(int &length);
	// Consumes up to n bytes of the head block only; returns how many.
	int PopFront(int n);
	bool IsEmpty();
	void Clear();

	int GetBlockSize() const { return m_blockSize; }

private:
	struct CBlock
	{
		int capacity;
		char *buffer;
		int used;
		char *start;
		CBlock *next;
	};

	static CBlock *NewBlock(int capacity);
	static void FreeBlock(CBlock *block);

	CBlock *m_head;
	CBlock *m_tail;
	int m_blockSize;
};

#endif
