// Bucket table of the memory-database kit's hash indexes: a prime number of zeroed 16-byte
// buckets kept as units of a fixed-unit pool, bucket i being unit i, so that another table
// object can take them over by the pool's reuse id. One thread at a time; the table owns its
// pool object, not the allocator.
#ifndef ORVEX_DATASTRUCT_CHASHINDEX_H
#define ORVEX_DATASTRUCT_CHASHINDEX_H

#include "datastruct/CFixMem.h"

class CHashIndex
{
public:
	// The bucket count is the first prime of the table not below hashSize.
	CHashIndex(int hashSize, IMemoryAllocator *allocator, bool reuse = false, int reuseId = -1, int readOnly = 0);
	virtual ~CHashIndex();
	CHashIndex(const CHashIndex &) = delete;
	CHashIndex &operator=(const CHashIndex &) = delete;

	// Allocates and zeroes every bucket.
	void init();

private:
	CFixMem *m_pool;
	int m_bucketCount;
};

#endif
