// The node work that the pointer index (CIndex) and the memory-database kit's AVL tree
// (CAVLTree) do alike: the bounded searches, in-order steps, insertion, and the rotations
// that keep every node's two subtrees within one of each other's height. TNode has object,
// parent, left, right and height (1 for a leaf, 0 for an absent subtree); each tree keeps its
// root where it likes and passes a pointer to it. Stateless; the tree's owner serialises.
#ifndef ORVEX_DATASTRUCT_BALANCEDTREE_H
#define ORVEX_DATASTRUCT_BALANCEDTREE_H

// The six bounded searches.
enum TTreeSearch
{
	SEARCH_FIRST_EQUAL,
	SEARCH_LAST_EQUAL,
	SEARCH_FIRST_GREAT,
	SEARCH_FIRST_GREAT_EQUAL,
	SEARCH_LAST_LESS,
	SEARCH_LAST_LESS_EQUAL
};

template <class TNode>
class CBalancedTree
{
public:
	static int Height(const TNode *node) { return node == nullptr ? 0 : node->height; }
	static void SetParent(TNode *child, TNode *parent)
	{
		if (child != nullptr)
			child->parent = parent;
	}
	// The first and last node in order of the subtree; null for null.
	static TNode *Leftmost(TNode *node);
	static TNode *Rightmost(TNode *node);
	// The in-order successor and predecessor; null past the end.
	static TNode *Next(TNode *node);
	static TNode *Prev(TNode *node);

	// One descent from the root calling compare(node's object, key), which must return -1,
	// 0 or 1 (the caller's compare reports anything else); the last candidate, or null.
	template <class TCompare>
	static TNode *Search(TNode *root, const void *key, TTreeSearch search, TCompare compare);
	// Hangs the leaf after every object equal to it (only the sign of compare counts) and
	// rebalances.
	static void Insert(TNode **root, TNode *node, int (*compare)(const void *, const void *));
	// Puts by where node hangs from its parent (or at the root); by may be null.
	static void Replace(TNode **root, TNode *node, TNode *by);
	// Rebalances from node up, stopping where a height no longer changes.
	static void Rebalance(TNode **root, TNode *node);

private:
	typedef TNode *TNode::*TSide;

	static void FixHeight(TNode *node);
	// The child on side up takes node's place; node becomes its child on side down (up
	// right, down left: the left rotation).
	static void Rotate(TNode **root, TNode *node, TSide up, TSide down);
	// node's subtree on side heavy is two higher than on side light; a heavy child that is
	// higher on its inner side needs the double rotation.
	static void Lift(TNode **root, TNode *node, TSide heavy, TSide light);
};

template <class TNode>
TNode *CBalancedTree<TNode>::Leftmost(TNode *node)
{
	while (node != nullptr && node->left != nullptr)
		node = node->left;
	return node;
}

template <class TNode>
TNode *CBalancedTree<TNode>::Rightmost(TNode *node)
{
	while (node != nullptr && node->right != nullptr)
		node = node->right;
	return node;
}

template <class TNode>
TNode *CBalancedTree<TNode>::Next(TNode *node)
{
	if (node->right != nullptr)
		return Leftmost(node->right);
	while (node->parent != nullptr && node->parent->right == node)
		node = node->parent;
	return node->parent;
}

template <class TNode>
TNode *CBalancedTree<TNode>::Prev(TNode *node)
{
	if (node->left != nullptr)
		return Rightmost(node->left);
	while (node->parent != nullptr && node->parent->left == node)
		node = node->parent;
	return node->parent;
}

template <class TNode>
template <class TCompare>
TNode *CBalancedTree<TNode>::Search(TNode *root, const void *key, TTreeSearch search,
                                    TCompare compare)
{
	// By search, then by compare result + 1 {node before key, equal, node after key}:
	// whether the node is a candidate, and whether the descent goes on to the left.
	static const bool remember[6][3] = {{false, true, false}, // SEARCH_FIRST_EQUAL
	                                    {false, true, false}, // SEARCH_LAST_EQUAL
	                                    {false, false, true}, // SEARCH_FIRST_GREAT
	                                    {false, true, true},  // SEARCH_FIRST_GREAT_EQUAL
	                                    {true, false, false}, // SEARCH_LAST_LESS
	                                    {true, true, false}}; // SEARCH_LAST_LESS_EQUAL
	static const bool goLeft[6][3] = {{false, true, true},    // SEARCH_FIRST_EQUAL
	                                  {false, false, true},   // SEARCH_LAST_EQUAL
	                                  {false, false, true},   // SEARCH_FIRST_GREAT
	                                  {false, true, true},    // SEARCH_FIRST_GREAT_EQUAL
	                                  {false, true, true},    // SEARCH_LAST_LESS
	                                  {false, false, true}};  // SEARCH_LAST_LESS_EQUAL
	TNode *found = nullptr;
	for (TNode *node = root; node != nullptr;) {
		int r = compare(node->object, key) + 1;
		if (remember[search][r])
			found = node;
		node = goLeft[search][r] ? node->left : node->right;
	}
	return found;
}

template <class TNode>
void CBalancedTree<TNode>::Insert(TNode **root, TNode *node,
                                  int (*compare)(const void *, const void *))
{
	node->parent = nullptr;
	if (*root == nullptr) {
		*root = node;
		return;
	}
	TNode *parent = *root;
	for (;;) {
		TNode *&child = compare(node->object, parent->object) < 0 ? parent->left : parent->right;
		if (child == nullptr) {
			child = node;
			break;
		}
		parent = child;
	}
	node->parent = parent;
	Rebalance(root, parent);
}

template <class TNode>
void CBalancedTree<TNode>::Replace(TNode **root, TNode *node, TNode *by)
{
	TNode *parent = node->parent;
	SetParent(by, parent);
	if (parent == nullptr)
		*root = by;
	else if (parent->left == node)
		parent->left = by;
	else
		parent->right = by;
}

template <class TNode>
void CBalancedTree<TNode>::FixHeight(TNode *node)
{
	int l = Height(node->left);
	int r = Height(node->right);
	node->height = (l > r ? l : r) + 1;
}

template <class TNode>
void CBalancedTree<TNode>::Rotate(TNode **root, TNode *node, TSide up, TSide down)
{
	TNode *child = node->*up;
	Replace(root, node, child);
	node->*up = child->*down;
	SetParent(child->*down, node);
	child->*down = node;
	node->parent = child;
	FixHeight(node);
	FixHeight(child);
}

template <class TNode>
void CBalancedTree<TNode>::Lift(TNode **root, TNode *node, TSide heavy, TSide light)
{
	TNode *child = node->*heavy;
	if (Height(child->*heavy) < Height(child->*light))
		Rotate(root, child, light, heavy);
	Rotate(root, node, heavy, light);
}

template <class TNode>
void CBalancedTree<TNode>::Rebalance(TNode **root, TNode *node)
{
	while (node != nullptr) {
		int l = Height(node->left);
		int r = Height(node->right);
		TNode *parent = node->parent;
		if (l - r >= 2) {
			Lift(root, node, &TNode::left, &TNode::right);
		} else if (r - l >= 2) {
			Lift(root, node, &TNode::right, &TNode::left);
		} else {
			int height = (l > r ? l : r) + 1;
			if (height == node->height)
				return;
			node->height = height;
		}
		node = parent;
	}
}

#endif
