#include "datastruct/Index.h"

#include "utility/Errors.h"

static int Height(const CIndexNode *node)
{
	return node == nullptr ? 0 : node->height;
}

static void FixHeight(CIndexNode *node)
{
	int l = Height(node->left);
	int r = Height(node->right);
	node->height = (l > r ? l : r) + 1;
}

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
	if (r < -1 || r > 1)
		REPORT_DESIGN_ERROR("Invalid return value of compare function", __LINE__);
	return r;
}

CIndexNode *CIndex::Search(void *key, const bool remember[3], const bool goLeft[3])
{
	CIndexNode *found = nullptr;
	CIndexNode *node = m_root;
	while (node != nullptr) {
		int r = Compare(node->object, key);
		if (remember[r + 1])
			found = node;
		node = goLeft[r + 1] ? node->left : node->right;
	}
	return found;
}

// Tables are indexed by compare result + 1: {less, equal, greater}.
CIndexNode *CIndex::searchFirstEqual(void *key)
{
	static const bool remember[3] = {false, true, false};
	static const bool goLeft[3] = {false, true, true};
	return Search(key, remember, goLeft);
}

CIndexNode *CIndex::searchLastEqual(void *key)
{
	static const bool remember[3] = {false, true, false};
	static const bool goLeft[3] = {false, false, true};
	return Search(key, remember, goLeft);
}

CIndexNode *CIndex::searchLastLess(void *key)
{
	static const bool remember[3] = {true, false, false};
	static const bool goLeft[3] = {false, true, true};
	return Search(key, remember, goLeft);
}

CIndexNode *CIndex::searchLastLessEqual(void *key)
{
	static const bool remember[3] = {true, true, false};
	static const bool goLeft[3] = {false, false, true};
	return Search(key, remember, goLeft);
}

CIndexNode *CIndex::searchFirstGreat(void *key)
{
	static const bool remember[3] = {false, false, true};
	static const bool goLeft[3] = {false, false, true};
	return Search(key, remember, goLeft);
}

CIndexNode *CIndex::searchFirstGreatEqual(void *key)
{
	static const bool remember[3] = {false, true, true};
	static const bool goLeft[3] = {false, true, true};
	return Search(key, remember, goLeft);
}

CIndexNode *CIndex::addObject(void *object)
{
	CIndexNode *node = alloc();
	node->object = object;
	node->height = 1;
	if (m_root == nullptr) {
		m_root = node;
	} else {
		CIndexNode *parent = m_root;
		for (;;) {
			CIndexNode *&child = m_compare(object, parent->object) < 0 ? parent->left : parent->right;
			if (child == nullptr) {
				child = node;
				break;
			}
			parent = child;
		}
		node->parent = parent;
		alterTree(parent);
	}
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
	while (node->left != nullptr || node->right != nullptr) {
		CIndexNode *other;
		if (Height(node->right) < Height(node->left)) {
			other = node->left;
			while (other->right != nullptr)
				other = other->right;
		} else {
			other = node->right;
			while (other->left != nullptr)
				other = other->left;
		}
		node->object = other->object;
		node = other;
	}
	CIndexNode *parent = node->parent;
	if (parent == nullptr) {
		m_root = nullptr;
	} else {
		if (parent->left == node)
			parent->left = nullptr;
		else
			parent->right = nullptr;
		alterTree(parent);
	}
	free(node);
	m_count--;
}

CIndexNode *CIndex::findObject(void *object)
{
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
	CIndexNode *node = m_root;
	while (node != nullptr && node->left != nullptr)
		node = node->left;
	return node;
}

CIndexNode *CIndex::getLargest()
{
	CIndexNode *node = m_root;
	while (node != nullptr && node->right != nullptr)
		node = node->right;
	return node;
}

CIndexNode *CIndex::getNextNode(CIndexNode *node)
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

CIndexNode *CIndex::getPrevNode(CIndexNode *node)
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

void CIndex::clear()
{
	m_nodes.clear();
	m_root = nullptr;
	m_count = 0;
	m_freeList = nullptr;
}

CIndexNode *CIndex::alloc()
{
	CIndexNode *node = m_freeList;
	if (node != nullptr) {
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

// Puts by where node hangs from its parent (or at the root).
void CIndex::Replace(CIndexNode *node, CIndexNode *by)
{
	CIndexNode *parent = node->parent;
	by->parent = parent;
	if (parent == nullptr)
		m_root = by;
	else if (parent->left == node)
		parent->left = by;
	else
		parent->right = by;
}

// The right child takes node's place; node becomes its left child.
CIndexNode *CIndex::RotateLeft(CIndexNode *node)
{
	CIndexNode *r = node->right;
	Replace(node, r);
	node->right = r->left;
	if (r->left != nullptr)
		r->left->parent = node;
	r->left = node;
	node->parent = r;
	FixHeight(node);
	FixHeight(r);
	return r;
}

CIndexNode *CIndex::RotateRight(CIndexNode *node)
{
	CIndexNode *l = node->left;
	Replace(node, l);
	node->left = l->right;
	if (l->right != nullptr)
		l->right->parent = node;
	l->right = node;
	node->parent = l;
	FixHeight(node);
	FixHeight(l);
	return l;
}

void CIndex::alterTree(CIndexNode *node)
{
	while (node != nullptr) {
		int l = Height(node->left);
		int r = Height(node->right);
		if (l - r < 2 && r - l < 2) {
			int height = (l > r ? l : r) + 1;
			if (height == node->height)
				return;
			node->height = height;
			node = node->parent;
			continue;
		}
		CIndexNode *parent = node->parent;
		if (r > l) {
			CIndexNode *child = node->right;
			if (Height(child->right) < Height(child->left))
				RotateRight(child);
			RotateLeft(node);
		} else {
			CIndexNode *child = node->left;
			if (Height(child->left) < Height(child->right))
				RotateLeft(child);
			RotateRight(node);
		}
		node = parent;
	}
}
