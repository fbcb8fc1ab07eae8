#include "datastruct/CHashIndex.h"

#include <stdint.h>
#include <string.h>

#include "utility/Errors.h"

static const int BUCKET_SIZE = 16;
static const int BUCKETS_PER_BLOCK = 4096;

// Each roughly twice the one before; the bucket count is an int, so the list stops at the
// largest prime that fits one.
static const int64_t BUCKET_COUNTS[] = {53, 97, 193, 389, 769, 1543, 3079, 6151, 12289, 24593, 49157, 98317,
	196613, 393241, 786433, 1572869, 3145739, 6291469, 12582917, 25165843, 50331653, 100663319, 201326611,
	402653189, 805306457, 1610612741};

// A negative size reads as larger than every prime.
static int BucketCount(int hashSize)
{
	uint64_t wanted = static_cast<uint64_t>(static_cast<int64_t>(hashSize));
	for (int64_t prime : BUCKET_COUNTS)
		if (static_cast<uint64_t>(prime) >= wanted)
			return static_cast<int>(prime);
	REPORT_RUNTIME_ERROR("Too large hash size", 26);
}

CHashIndex::CHashIndex(int hashSize, IMemoryAllocator *allocator, bool reuse, int reuseId, int readOnly)
	: m_bucketCount(BucketCount(hashSize))
{
	m_pool = new CFixMem(BUCKET_SIZE, BUCKETS_PER_BLOCK, allocator, reuse, reuseId, readOnly, 1);
	if (!reuse)
		init();
}

CHashIndex::~CHashIndex()
{
	delete m_pool;
}

void CHashIndex::init()
{
	for (int i = 0; i < m_bucketCount; i++)
		memset(m_pool->alloc(), 0, BUCKET_SIZE);
}
