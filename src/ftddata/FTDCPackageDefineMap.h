// The catalogue's index from package type (TID) to package definition: 53 fixed buckets of
// chained nodes, newest first, with no duplicate check, so a TID entered twice finds its
// later definition. Filled once during static initialisation, read-only afterwards; it
// owns its nodes, never the definitions they point to.
#ifndef ORVEX_FTDDATA_FTDCPACKAGEDEFINEMAP_H
#define ORVEX_FTDDATA_FTDCPACKAGEDEFINEMAP_H

#include <deque>

struct TPackageDefine;

class CFTDCPackageDefineMap
{
public:
	static const int BUCKET_COUNT = 53;

	CFTDCPackageDefineMap();
	virtual ~CFTDCPackageDefineMap();
	CFTDCPackageDefineMap(const CFTDCPackageDefineMap &) = delete;
	CFTDCPackageDefineMap &operator=(const CFTDCPackageDefineMap &) = delete;

	// Adds an entry at the head of the TID's bucket; an existing entry is not looked for.
	void Insert(unsigned int tid, const TPackageDefine *define);
	// The value of the newest entry with the TID, or null.
	const TPackageDefine *const *Find(unsigned int tid) const;
	int GetCount() const { return m_nCount; }
	// Entries in one bucket, for checking the spread of the table.
	int GetBucketLength(int bucket) const;

private:
	struct CNode
	{
		unsigned int key;
		const TPackageDefine *value;
		CNode *next;
	};

	CNode **m_pBuckets;
	std::deque<CNode> m_nodes;   // grows only; the map never erases
	int m_nCount;
};

#endif
