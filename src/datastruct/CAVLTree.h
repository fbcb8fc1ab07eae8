// Ordered index of the memory-database kit: a height-balanced tree of pointers to caller-owned
// objects, duplicates kept in insertion order. Nodes and the root (in unit 0) live in a
// fixed-unit pool, so another tree object can take the tree over by its reuse id.
// One thread at a time; the tree owns its pool object, not the objects or the allocator.
#ifndef ORVEX_DATASTRUCT_CAVLTREE_H
#define ORVEX_DATASTRUCT_CAVLTREE_H

#include "datastruct/BalancedTree.h"
#include "datastruct/CFixMem.h"
#include "utility/BaseObject.h"

// One pool unit. Removal moves nodes, never objects between nodes.
struct CAVLNode
{
	const void *object;
	CAVLNode *parent;
	CAVLNode *left;
	CAVLNode *right;
	int height; // 1 for a leaf
};

// Negative, 0 or positive as a sorts before, with or after b; searches need exactly -1, 0, 1.
typedef int (*CompareFunc)(const void *, const void *);

class CAVLTree : public CBaseObject
{
public:
	CAVLTree(int nodeCount, CompareFunc compare, IMemoryAllocator *allocator, bool reuse = false,
		int reuseId = -1, int readOnly = 0);
	~CAVLTree() override;
	CAVLTree(const CAVLTree &) = delete;
	CAVLTree &operator=(const CAVLTree &) = delete;

	int isA(const char *name) override;
	void output(CLogger *logger, int indent) override;
	const char *getType() override;

	// The new object goes after every object equal to it.
	CAVLNode *addObject(const void *object);
	void removeObject(const void *object);
	// Re-sorts the object after its key changed; null when it is not in the tree. A search
	// finds the node when the key still leads to it, else a walk over the whole tree does.
	CAVLNode *updateObject(const void *object);
	// The node holding exactly this object, not merely an equal one.
	CAVLNode *findObject(const void *object);
	void removeNode(CAVLNode *node);
	CAVLNode *updateNode(CAVLNode *node);
	void removeAll();

	CAVLNode *getRoot();
	void setRoot(CAVLNode *root);
	CAVLNode *getSmallest();
	CAVLNode *getLargest();
	CAVLNode *getNextNode(CAVLNode *node);
	CAVLNode *getPrevNode(CAVLNode *node);

	CAVLNode *searchFirstEqual(const void *key);
	CAVLNode *searchLastEqual(const void *key);
	CAVLNode *searchFirstGreat(const void *key);
	CAVLNode *searchFirstGreatEqual(const void *key);
	CAVLNode *searchLastLess(const void *key);
	CAVLNode *searchLastLessEqual(const void *key);

	int getReuseID() { return m_pool->GetReuseID(); }
	// Null when links, heights, balance, order and (unless -1) the node count hold; else
	// what failed first. Not reentrant: one check at a time in the process.
	const char *isValid(int expectedCount);
	// Rebalances from node up, stopping where a height no longer changes.
	void alterTree(CAVLNode *node);

private:
	CAVLNode *RootHolder();
	// Where the root is kept: the parent field of the root holder.
	CAVLNode **RootSlot();
	// line: that of the design error when compare returns other than -1, 0 or 1.
	CAVLNode *Search(const void *key, TTreeSearch search, int line);
	bool NodesValid(CAVLNode *node);
	bool InOrder(CAVLNode *node);

	CFixMem *m_pool;
	CompareFunc m_compare;
};

#endif
