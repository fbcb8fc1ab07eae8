/*
 * A chained hash index from TID to package definition: each key lands in bucket tid %
 * BUCKET_COUNT, whose nodes are linked through next.
 */
#include "ftddata/FTDCPackageDefineMap.h"

CFTDCPackageDefineMap::CFTDCPackageDefineMap()
	: m_pBuckets(new CNode *[BUCKET_COUNT]()), m_nCount(0)
{
}

CFTDCPackageDefineMap::~CFTDCPackageDefineMap()
{
	delete[] m_pBuckets;
}

void CFTDCPackageDefineMap::Insert(unsigned int tid, const TPackageDefine *define)
{
	CNode **head = &m_pBuckets[tid % BUCKET_COUNT];
	// The new node goes in front of its bucket's chain, so Find meets the latest insert of a TID
	// first.
	m_nodes.push_back(CNode{tid, define, *head});
	*head = &m_nodes.back();
	m_nCount++;
}

const TPackageDefine *const *CFTDCPackageDefineMap::Find(unsigned int tid) const
{
	for (const CNode *node = m_pBuckets[tid % BUCKET_COUNT]; node != nullptr; node = node->next) {
		if (node->key == tid)
			return &node->value;
	}
	return nullptr;
}

int CFTDCPackageDefineMap::GetBucketLength(int bucket) const
{
	int length = 0;
	// Counts the nodes of one chain; bucket must be below BUCKET_COUNT.
	for (const CNode *node = m_pBuckets[bucket]; node != nullptr; node = node->next)
		length++;
	return length;
}
