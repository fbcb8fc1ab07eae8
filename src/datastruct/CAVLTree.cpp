#include "datastruct/CAVLTree.h"

#include <string.h>

#include "utility/Errors.h"
#include "utility/Logger.h"

// The previous node of isValid's in-order walk.
static CAVLNode *pLastNode;

static int Height(const CAVLNode *node)
{
	return node == nullptr ? 0 : node->height;
}

static void FixHeight(CAVLNode *node)
{
	int l = Height(node->left);
	int r = Height(node->right);
	node->height = (l > r ? l : r) + 1;
}

static void SetParent(CAVLNode *child, CAVLNode *parent)
{
	if (child != nullptr)
		child->parent = parent;
}

CAVLTree::CAVLTree(int nodeCount, CompareFunc compare, IMemoryAllocator *allocator, bool reuse, int reuseId,
	int readOnly)
	: m_compare(compare)
{
	// One unit more than asked for: unit 0 holds the root.
	m_pool = new CFixMem(sizeof(CAVLNode), nodeCount + 1, allocator, reuse, reuseId, readOnly, 1);
	if (reuse) {
		if (m_pool->getCount() == 0)
			REPORT_RUNTIME_ERROR("Reuse invalid index", 26);
		return;
	}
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

CAVLNode *CAVLTree::getRoot()
{
	return RootHolder()->parent;
}

void CAVLTree::setRoot(CAVLNode *root)
{
	RootHolder()->parent = root;
}

CAVLNode *CAVLTree::addObject(const void *object)
{
	CAVLNode *node = static_cast<CAVLNode *>(m_pool->alloc());
	*node = CAVLNode{object, nullptr, nullptr, nullptr, 1};
	CAVLNode *parent = getRoot();
	if (parent == nullptr) {
		setRoot(node);
		return node;
	}
	for (;;) {
		CAVLNode *&child = m_compare(object, parent->object) < 0 ? parent->left : parent->right;
		if (child == nullptr) {
			child = node;
			break;
		}
		parent = child;
	}
	node->parent = parent;
	alterTree(parent);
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

CAVLNode *CAVLTree::updateNode(CAVLNode *node)
{
	const void *object = node->object;
	removeNode(node);
	return addObject(object);
}

CAVLNode *CAVLTree::findObject(const void *object)
{
	CAVLNode *node = searchFirstEqual(object);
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
	if (node->left == nullptr && node->right == nullptr) {
		start = node->parent;
		Replace(node, nullptr);
	} else {
		// Take the replacement from the higher side, so that side can only shrink.
		CAVLNode *by;
		bool fromLeft = Height(node->left) > Height(node->right);
		if (fromLeft) {
			by = node->left;
			while (by->right != nullptr)
				by = by->right;
		} else {
			by = node->right;
			while (by->left != nullptr)
				by = by->left;
		}
		if (by->parent == node) {
			if (fromLeft) {
				by->right = node->right;
				SetParent(by->right, by);
			} else {
				by->left = node->left;
				SetParent(by->left, by);
			}
			start = by;
		} else {
			start = by->parent;
			if (fromLeft) {
				start->right = by->left;
				SetParent(by->left, start);
			} else {
				start->left = by->right;
				SetParent(by->right, start);
			}
			by->left = node->left;
			by->right = node->right;
			SetParent(by->left, by);
			SetParent(by->right, by);
		}
		by->height = node->height;
		Replace(node, by);
	}
	if (start != nullptr)
		alterTree(start);
	m_pool->free(node);
}

void CAVLTree::removeAll()
{
	m_pool->freeAll();
	m_pool->alloc();
	setRoot(nullptr);
}

CAVLNode *CAVLTree::getSmallest()
{
	CAVLNode *node = getRoot();
	while (node != nullptr && node->left != nullptr)
		node = node->left;
	return node;
}

CAVLNode *CAVLTree::getLargest()
{
	CAVLNode *node = getRoot();
	while (node != nullptr && node->right != nullptr)
		node = node->right;
	return node;
}

CAVLNode *CAVLTree::getNextNode(CAVLNode *node)
{
	if (node->right != nullptr) {
		node = node->right;
		while (node->left != nullptr)
			node = node->left;
		return node;
	}
	while (node->parent != nullptr && node->parent->right == node)
		node = node->parent;
	return node->parent;
}

CAVLNode *CAVLTree::getPrevNode(CAVLNode *node)
{
	if (node->left != nullptr) {
		node = node->left;
		while (node->right != nullptr)
			node = node->right;
		return node;
	}
	while (node->parent != nullptr && node->parent->left == node)
		node = node->parent;
	return node->parent;
}

CAVLNode *CAVLTree::Search(const void *key, const bool remember[3], const bool goLeft[3], int line)
{
	CAVLNode *found = nullptr;
	for (CAVLNode *node = getRoot(); node != nullptr;) {
		int r = m_compare(node->object, key);
		if (r < -1 || r > 1)
			REPORT_DESIGN_ERROR("Invalid return value of compare function", line);
		if (remember[r + 1])
			found = node;
		node = goLeft[r + 1] ? node->left : node->right;
	}
	return found;
}

// Tables are indexed by compare(node, key) + 1: {node before key, equal, node after key}.
CAVLNode *CAVLTree::searchFirstEqual(const void *key)
{
	static const bool remember[3] = {false, true, false};
	static const bool goLeft[3] = {false, true, true};
	return Search(key, remember, goLeft, 397);
}

CAVLNode *CAVLTree::searchLastEqual(const void *key)
{
	static const bool remember[3] = {false, true, false};
	static const bool goLeft[3] = {false, false, true};
	return Search(key, remember, goLeft, 431);
}

CAVLNode *CAVLTree::searchFirstGreatEqual(const void *key)
{
	static const bool remember[3] = {false, true, true};
	static const bool goLeft[3] = {false, true, true};
	return Search(key, remember, goLeft, 286);
}

CAVLNode *CAVLTree::searchFirstGreat(const void *key)
{
	static const bool remember[3] = {false, false, true};
	static const bool goLeft[3] = {false, false, true};
	return Search(key, remember, goLeft, 313);
}

CAVLNode *CAVLTree::searchLastLessEqual(const void *key)
{
	static const bool remember[3] = {true, true, false};
	static const bool goLeft[3] = {false, false, true};
	return Search(key, remember, goLeft, 341);
}

CAVLNode *CAVLTree::searchLastLess(const void *key)
{
	static const bool remember[3] = {true, false, false};
	static const bool goLeft[3] = {false, true, true};
	return Search(key, remember, goLeft, 368);
}

// Puts by where node hangs from its parent (or at the root); by may be null.
void CAVLTree::Replace(CAVLNode *node, CAVLNode *by)
{
	CAVLNode *parent = node->parent;
	SetParent(by, parent);
	if (parent == nullptr)
		setRoot(by);
	else if (parent->left == node)
		parent->left = by;
	else
		parent->right = by;
}

// The right child takes node's place; node becomes its left child.
void CAVLTree::RotateLeft(CAVLNode *node)
{
	CAVLNode *r = node->right;
	Replace(node, r);
	node->right = r->left;
	SetParent(r->left, node);
	r->left = node;
	node->parent = r;
}

void CAVLTree::RotateRight(CAVLNode *node)
{
	CAVLNode *l = node->left;
	Replace(node, l);
	node->left = l->right;
	SetParent(l->right, node);
	l->right = node;
	node->parent = l;
}

void CAVLTree::alterTree(CAVLNode *node)
{
	while (node != nullptr) {
		int hl = Height(node->left);
		int hr = Height(node->right);
		CAVLNode *parent = node->parent;
		if (hl - hr >= 2) {
			CAVLNode *l = node->left;
			if (Height(l->left) >= Height(l->right)) {
				RotateRight(node);
				FixHeight(node);
				FixHeight(l);
			} else {
				CAVLNode *lr = l->right;
				RotateLeft(l);
				RotateRight(node);
				FixHeight(node);
				FixHeight(l);
				FixHeight(lr);
			}
		} else if (hr - hl >= 2) {
			CAVLNode *r = node->right;
			if (Height(r->right) >= Height(r->left)) {
				RotateLeft(node);
				FixHeight(node);
				FixHeight(r);
			} else {
				CAVLNode *rl = r->left;
				RotateRight(r);
				RotateLeft(node);
				FixHeight(node);
				FixHeight(r);
				FixHeight(rl);
			}
		} else {
			int height = (hl > hr ? hl : hr) + 1;
			if (height == node->height)
				return;
			node->height = height;
		}
		node = parent;
	}
}

bool CAVLTree::NodesValid(CAVLNode *node)
{
	if (node == nullptr)
		return true;
	if ((node->left != nullptr && node->left->parent != node) ||
	    (node->right != nullptr && node->right->parent != node))
		return false;
	int hl = Height(node->left);
	int hr = Height(node->right);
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
		pLastNode = nullptr;
		if (!InOrder(root))
			return "Order invalid";
	}
	int count = 0;
	CAVLNode *last = nullptr;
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
