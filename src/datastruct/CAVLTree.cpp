/*
 * Builds the ordered index on a fixed-unit pool whose first unit is not a tree node: its parent
 * field holds the root pointer, so a tree object that takes the pool over by reuse id finds the
 * root there. Insertion, search, stepping and rebalancing go to CBalancedTree through that root
 * slot. Removal relinks nodes here, then rebalances from the lowest node whose subtree changed. An
 * update is a removal followed by an insertion. isValid checks the structure by recursion, then
 * again by the parent-link walk that iteration uses.
 */
#include "datastruct/CAVLTree.h"

#include <string.h>

#include "utility/Errors.h"
#include "utility/Logger.h"

// The previous node of isValid's in-order walk.
static CAVLNode *pLastNode;

typedef CBalancedTree<CAVLNode> CAVLShape;

CAVLTree::CAVLTree(int nodeCount, CompareFunc compare, IMemoryAllocator *allocator, bool reuse, int reuseId,
	int readOnly)
	: m_compare(compare)
{
	// One unit more than asked for: unit 0 holds the root.
	m_pool = new CFixMem(sizeof(CAVLNode), nodeCount + 1, allocator, reuse, reuseId, readOnly, 1);
	// A reused pool with no unit taken has no root holder, so it cannot be a tree; a reused tree
	// keeps the root it already records.
	if (reuse) {
		if (m_pool->getCount() == 0)
			REPORT_RUNTIME_ERROR("Reuse invalid index", 26);
		return;
	}
	// Taken before any node, this unit becomes the root holder, and its parent field is cleared as
	// the empty root.
	m_pool->alloc();
	setRoot(nullptr);
}

CAVLTree::~CAVLTree()
{
	delete m_pool;
}

int CAVLTree::isA(const char *name)
{
	return strcmp(name, "CAVLTree") == 0 || CBaseObject::isA(name);
}

const char *CAVLTree::getType()
{
	return "CAVLTree";
}

void CAVLTree::output(CLogger *logger, int indent)
{
	checkType("CAVLTree", __FILE__, __LINE__);
	logger->output(indent, 0, "CAVLTree");
	m_pool->output(logger, indent + 1);
}

CAVLNode *CAVLTree::RootHolder()
{
	return static_cast<CAVLNode *>(m_pool->getStartAddress());
}

CAVLNode **CAVLTree::RootSlot()
{
	return &RootHolder()->parent;
}

CAVLNode *CAVLTree::getRoot()
{
	return *RootSlot();
}

void CAVLTree::setRoot(CAVLNode *root)
{
	*RootSlot() = root;
}

CAVLNode *CAVLTree::addObject(const void *object)
{
	// Every field is set, since Insert and Rebalance read the new leaf's links and height.
	CAVLNode *node = static_cast<CAVLNode *>(m_pool->alloc());
	*node = CAVLNode{object, nullptr, nullptr, nullptr, 1};
	// Insert goes right on ties, so the new node follows its equals.
	CAVLShape::Insert(RootSlot(), node, m_compare);
	return node;
}

void CAVLTree::removeObject(const void *object)
{
	CAVLNode *node = findObject(object);
	if (node != nullptr)
		removeNode(node);
}

CAVLNode *CAVLTree::updateObject(const void *object)
{
	CAVLNode *node = findObject(object);
	// The changed key may no longer lead a search to the object's node: walk the tree.
	for (CAVLNode *n = getSmallest(); node == nullptr && n != nullptr; n = getNextNode(n))
		if (n->object == object)
			node = n;
	return node == nullptr ? nullptr : updateNode(node);
}

// The node is freed before addObject takes a unit, so the returned node may differ from the given
// one, and the old pointer must not be used again.
CAVLNode *CAVLTree::updateNode(CAVLNode *node)
{
	const void *object = node->object;
	removeNode(node);
	return addObject(object);
}

CAVLNode *CAVLTree::findObject(const void *object)
{
	CAVLNode *node = searchFirstEqual(object);
	// Equal objects form one in-order run that begins at the first equal node. Stepping forward
	// until the exact pointer, and stopping at the first node that no longer compares equal, keeps
	// the search inside that run. The result is null when the run or the tree ends first.
	while (node != nullptr && node->object != object) {
		node = getNextNode(node);
		if (node != nullptr && m_compare(node->object, object) != 0)
			return nullptr;
	}
	return node;
}

void CAVLTree::removeNode(CAVLNode *node)
{
	CAVLNode *start;
	// A leaf is simply unhooked and rebalancing starts at its parent; a root leaf empties the tree
	// and leaves nothing to rebalance.
	if (node->left == nullptr && node->right == nullptr) {
		start = node->parent;
		CAVLShape::Replace(RootSlot(), node, nullptr);
	} else {
		// Take the replacement from the higher side, so that side can only shrink.
		bool fromLeft = CAVLShape::Height(node->left) > CAVLShape::Height(node->right);
		// by is the in-order neighbour on the chosen side, so it has no child toward node: the
		// predecessor has no right child and the successor no left one. On equal heights the
		// successor is taken.
		CAVLNode *by =
			fromLeft ? CAVLShape::Rightmost(node->left) : CAVLShape::Leftmost(node->right);
		// As node's own child, by keeps its subtree on its own side and only takes node's other
		// subtree; by is then the lowest changed node.
		if (by->parent == node) {
			if (fromLeft) {
				by->right = node->right;
				CAVLShape::SetParent(by->right, by);
			} else {
				by->left = node->left;
				CAVLShape::SetParent(by->left, by);
			}
			start = by;
		} else {
			// Otherwise by's one child takes by's place under its parent, the lowest node whose
			// subtree shrank, and by takes both of node's subtrees.
			start = by->parent;
			if (fromLeft) {
				start->right = by->left;
				CAVLShape::SetParent(by->left, start);
			} else {
				start->left = by->right;
				CAVLShape::SetParent(by->right, start);
			}
			by->left = node->left;
			by->right = node->right;
			CAVLShape::SetParent(by->left, by);
			CAVLShape::SetParent(by->right, by);
		}
		by->height = node->height;
		// With node's height copied, by stands exactly where node stood, and Rebalance recomputes
		// its height on the way up from start.
		CAVLShape::Replace(RootSlot(), node, by);
	}
	if (start != nullptr)
		alterTree(start);
	// node is freed last, once no link points at it.
	m_pool->free(node);
}

void CAVLTree::removeAll()
{
	m_pool->freeAll();
	// After freeAll the root holder is taken again and cleared, as in the constructor, so the root
	// slot is valid once more.
	m_pool->alloc();
	setRoot(nullptr);
}

CAVLNode *CAVLTree::getSmallest()
{
	return CAVLShape::Leftmost(getRoot());
}

CAVLNode *CAVLTree::getLargest()
{
	return CAVLShape::Rightmost(getRoot());
}

CAVLNode *CAVLTree::getNextNode(CAVLNode *node)
{
	return CAVLShape::Next(node);
}

CAVLNode *CAVLTree::getPrevNode(CAVLNode *node)
{
	return CAVLShape::Prev(node);
}

CAVLNode *CAVLTree::Search(const void *key, TTreeSearch search, int line)
{
	// The wrapper checks each compare result before CBalancedTree uses it, plus one, as an index
	// into its three-column tables, and reports line with the error.
	CompareFunc compare = m_compare;
	return CAVLShape::Search(
		getRoot(), key, search, [compare, line](const void *object, const void *k) {
			int r = compare(object, k);
			if (r < -1 || r > 1)
				REPORT_DESIGN_ERROR("Invalid return value of compare function", line);
			return r;
		});
}

CAVLNode *CAVLTree::searchFirstEqual(const void *key)
{
	return Search(key, SEARCH_FIRST_EQUAL, 397);
}

CAVLNode *CAVLTree::searchLastEqual(const void *key)
{
	return Search(key, SEARCH_LAST_EQUAL, 431);
}

CAVLNode *CAVLTree::searchFirstGreatEqual(const void *key)
{
	return Search(key, SEARCH_FIRST_GREAT_EQUAL, 286);
}

CAVLNode *CAVLTree::searchFirstGreat(const void *key)
{
	return Search(key, SEARCH_FIRST_GREAT, 313);
}

CAVLNode *CAVLTree::searchLastLessEqual(const void *key)
{
	return Search(key, SEARCH_LAST_LESS_EQUAL, 341);
}

CAVLNode *CAVLTree::searchLastLess(const void *key)
{
	return Search(key, SEARCH_LAST_LESS, 368);
}

void CAVLTree::alterTree(CAVLNode *node)
{
	CAVLShape::Rebalance(RootSlot(), node);
}

bool CAVLTree::NodesValid(CAVLNode *node)
{
	if (node == nullptr)
		return true;
	if ((node->left != nullptr && node->left->parent != node) ||
	    (node->right != nullptr && node->right->parent != node))
		return false;
	int hl = CAVLShape::Height(node->left);
	int hr = CAVLShape::Height(node->right);
	// Heights 3 and 1 under one node, for example, fail the balance test even when the stored
	// height of 4 is right.
	if (node->height != (hl > hr ? hl : hr) + 1 || hl - hr > 1 || hr - hl > 1)
		return false;
	return NodesValid(node->left) && NodesValid(node->right);
}

bool CAVLTree::InOrder(CAVLNode *node)
{
	if (node == nullptr)
		return true;
	if (!InOrder(node->left))
		return false;
	if (pLastNode != nullptr && m_compare(pLastNode->object, node->object) > 0)
		return false;
	pLastNode = node;
	return InOrder(node->right);
}

const char *CAVLTree::isValid(int expectedCount)
{
	CAVLNode *root = getRoot();
	if (root != nullptr) {
		if (!NodesValid(root))
			return "Node invalid";
		// pLastNode carries the previous node across the recursive calls, so it must be cleared
		// before each check.
		pLastNode = nullptr;
		if (!InOrder(root))
			return "Order invalid";
	}
	int count = 0;
	CAVLNode *last = nullptr;
	// This walk repeats the order check along the parent links that getNextNode follows, and it
	// counts the nodes; an empty tree counts 0.
	for (CAVLNode *node = getSmallest(); node != nullptr; node = getNextNode(node)) {
		if (last != nullptr && m_compare(last->object, node->object) > 0)
			return "compare failed";
		last = node;
		count++;
	}
	if (expectedCount != -1 && expectedCount != count)
		return "invalid node count";
	return nullptr;
}
