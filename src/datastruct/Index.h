// Ordered index of object pointers: a height-balanced binary tree ordered by the compare
// function given at construction, with equal objects kept in the order they were added.
// No lock: the owner serialises every call. The index does not own the objects; it owns
// its nodes, which come from a store that only grows and reuses released nodes.
#ifndef ORVEX_DATASTRUCT_INDEX_H
#define ORVEX_DATASTRUCT_INDEX_H

#include <deque>

#include "datastruct/BalancedTree.h"

struct CIndexNode
{
	void *object;
	CIndexNode *parent;
	CIndexNode *left;
	CIndexNode *right; // also links the free list
	int height;
};

// Returns -1, 0 or 1; searches call it as compare(object in the index, key).
typedef int (*CompareFunc)(const void *, const void *);

class CIndex
{
public:
	explicit CIndex(CompareFunc compare);
	virtual ~CIndex();
	CIndex(const CIndex &) = delete;
	CIndex &operator=(const CIndex &) = delete;

	// A new object goes after every object equal to it.
	CIndexNode *addObject(void *object);
	// Removes the node holding exactly this pointer, if any.
	void removeObject(void *object);
	// Objects move between nodes here: node pointers held across a removal may afterwards
	// hold another object or be free, so holders look them up again.
	void removeNode(CIndexNode *node);
	CIndexNode *findObject(void *object);

	CIndexNode *searchFirstEqual(void *key);
	CIndexNode *searchLastEqual(void *key);
	CIndexNode *searchLastLess(void *key);
	CIndexNode *searchLastLessEqual(void *key);
	CIndexNode *searchFirstGreat(void *key);
	CIndexNode *searchFirstGreatEqual(void *key);

	CIndexNode *getSmallest();
	CIndexNode *getLargest();
	CIndexNode *getNextNode(CIndexNode *node);
	CIndexNode *getPrevNode(CIndexNode *node);

	int getCount() const { return m_count; }
	CIndexNode *getRoot() const { return m_root; }

	void clear();
	CIndexNode *alloc();
	void free(CIndexNode *node);
	void alterTree(CIndexNode *node);

private:
	int Compare(const void *object, const void *key);
	CIndexNode *Search(void *key, TTreeSearch search);

	// Grows at the end only, so node addresses stay valid until clear.
	std::deque<CIndexNode> m_nodes;
	CompareFunc m_compare;
	CIndexNode *m_root;
	int m_count;
	CIndexNode *m_freeList;
};

#endif
