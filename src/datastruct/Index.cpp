/*
 * Keeps object pointers in a height-balanced tree shaped by CBalancedTree, with nodes taken from a
 * deque-backed store and recycled through a free list. Searches go through Compare, which checks
 * every result of the user's compare function. Removal moves objects between nodes until the node
 * to drop is a leaf, then unlinks it and rebalances from its parent.
 */
#include "datastruct/Index.h"

#include "utility/Errors.h"

typedef CBalancedTree<CIndexNode> CIndexShape;

CIndex::CIndex(CompareFunc compare) : m_compare(compare)
{
	clear();
}

CIndex::~CIndex()
{
}

int CIndex::Compare(const void *object, const void *key)
{
	int r = m_compare(object, key);
	// The tree's searches depend on results of exactly -1, 0 or 1, so any other value is reported
	// as a design error.
	if (r < -1 || r > 1)
		REPORT_DESIGN_ERROR("Invalid return value of compare function", __LINE__);
	return r;
}

CIndexNode *CIndex::Search(void *key, TTreeSearch search)
{
	return CIndexShape::Search(m_root, key, search, [this](const void *object, const void *k) {
		return Compare(object, k);
	});
}

CIndexNode *CIndex::searchFirstEqual(void *key)
{
	return Search(key, SEARCH_FIRST_EQUAL);
}

CIndexNode *CIndex::searchLastEqual(void *key)
{
	return Search(key, SEARCH_LAST_EQUAL);
}

CIndexNode *CIndex::searchLastLess(void *key)
{
	return Search(key, SEARCH_LAST_LESS);
}

CIndexNode *CIndex::searchLastLessEqual(void *key)
{
	return Search(key, SEARCH_LAST_LESS_EQUAL);
}

CIndexNode *CIndex::searchFirstGreat(void *key)
{
	return Search(key, SEARCH_FIRST_GREAT);
}

CIndexNode *CIndex::searchFirstGreatEqual(void *key)
{
	return Search(key, SEARCH_FIRST_GREAT_EQUAL);
}

CIndexNode *CIndex::addObject(void *object)
{
	CIndexNode *node = alloc();
	node->object = object;
	node->height = 1;
	CIndexShape::Insert(&m_root, node, m_compare);
	m_count++;
	return node;
}

void CIndex::removeObject(void *object)
{
	CIndexNode *node = findObject(object);
	if (node != nullptr)
		removeNode(node);
}

void CIndex::removeNode(CIndexNode *node)
{
	// Pushes the removal down toward a leaf. Each step copies in the object of the in-order
	// neighbour from the taller subtree (the right one on a tie) and moves to that neighbour's
	// node, so the order is kept and only a leaf is finally unlinked.
	while (node->left != nullptr || node->right != nullptr) {
		CIndexNode *other;
		if (CIndexShape::Height(node->right) < CIndexShape::Height(node->left))
			other = CIndexShape::Rightmost(node->left);
		else
			other = CIndexShape::Leftmost(node->right);
		node->object = other->object;
		node = other;
	}
	CIndexNode *parent = node->parent;
	CIndexShape::Replace(&m_root, node, nullptr);
	// A removed root has no parent and leaves nothing to rebalance.
	if (parent != nullptr)
		alterTree(parent);
	free(node);
	m_count--;
}

CIndexNode *CIndex::findObject(void *object)
{
	// Equal objects sit next to each other in the order they were added. The walk therefore starts
	// at the first equal object and stops at the first one that compares differently.
	for (CIndexNode *node = searchFirstEqual(object); node != nullptr; node = getNextNode(node)) {
		if (node->object == object)
			return node;
		if (Compare(node->object, object) != 0)
			break;
	}
	return nullptr;
}

CIndexNode *CIndex::getSmallest()
{
	return CIndexShape::Leftmost(m_root);
}

CIndexNode *CIndex::getLargest()
{
	return CIndexShape::Rightmost(m_root);
}

CIndexNode *CIndex::getNextNode(CIndexNode *node)
{
	return CIndexShape::Next(node);
}

CIndexNode *CIndex::getPrevNode(CIndexNode *node)
{
	return CIndexShape::Prev(node);
}

void CIndex::clear()
{
	// Dropping the store releases every node at once, and any node pointer handed out before
	// becomes invalid.
	m_nodes.clear();
	m_root = nullptr;
	m_count = 0;
	m_freeList = nullptr;
}

CIndexNode *CIndex::alloc()
{
	CIndexNode *node = m_freeList;
	if (node != nullptr) {
		// Free nodes are chained through right, which free() sets.
		m_freeList = node->right;
	} else {
		m_nodes.emplace_back();
		node = &m_nodes.back();
	}
	*node = CIndexNode{nullptr, nullptr, nullptr, nullptr, 0};
	return node;
}

void CIndex::free(CIndexNode *node)
{
	*node = CIndexNode{nullptr, nullptr, nullptr, m_freeList, 0};
	m_freeList = node;
}

void CIndex::alterTree(CIndexNode *node)
{
	CIndexShape::Rebalance(&m_root, node);
}
