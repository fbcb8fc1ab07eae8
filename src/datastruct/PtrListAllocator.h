// Node store of one pointer list: nodes come from the heap in chunks of 32 and go back onto a
// free list, so the heap is touched once per 32 nodes. Used by its list's thread only; it owns
// its chunks and frees them all when destroyed.
#ifndef ORVEX_DATASTRUCT_PTRLISTALLOCATOR_H
#define ORVEX_DATASTRUCT_PTRLISTALLOCATOR_H

struct TPtrListNode
{
	TPtrListNode *next; // also links the free list
	TPtrListNode *prev;
	void *data; // not owned
};

class CPtrListAllocator
{
public:
	CPtrListAllocator();
	~CPtrListAllocator();
	CPtrListAllocator(const CPtrListAllocator &) = delete;
	CPtrListAllocator &operator=(const CPtrListAllocator &) = delete;

	// The node given back last, or the next of a new chunk.
	TPtrListNode *GetNode();
	void PutNode(TPtrListNode *node);

private:
	struct TChunk *m_chunks; // newest first
	TPtrListNode *m_freeNodes;
};

#endif
