/*
 * Tests CAVLTree, a balanced tree that stores item pointers, draws its nodes from a heap region
 * allocator and orders them with a caller's compare function. The tests check tree shape, heights
 * and parent links, in-order stepping, the six bounded searches, removal, re-sorting with
 * updateObject, validation messages, takeover by reuse id and the logged description. The fixture
 * builds one tree on first use and owns the items, because the tree keeps only their addresses.
 * Fatal cases run inside ExpectFatal and must match the reported error kind, message and source
 * position. A randomized test replays thousands of inserts, removals, key changes and searches
 * against a std::map keyed by key and insertion sequence.
 */
#include <map>
#include <memory>
#include <random>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "datastruct/CAVLTree.h"
#include "KitSupport.h"
#include "support/CapturingLogger.h"

namespace {

// Source path that every expected fatal report from the tree must name.
const char *AVL_FILE = "src/datastruct/CAVLTree.cpp";

// Object stored in the trees; the tree holds only its address and orders it by key through the
// compare function.
struct Item
{
	int key;
};

// Returns exactly -1, 0 or 1, the values the searches accept; keys 2 and 5 give -1.
int CompareItems(const void *a, const void *b)
{
	int ka = static_cast<const Item *>(a)->key;
	int kb = static_cast<const Item *>(b)->key;
	return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

// Right sign, wrong size for "after".
int CompareWithTwo(const void *a, const void *b)
{
	// Keys 3 against 1 give 2 here instead of 1, while -1 and 0 pass through unchanged, so
	// anything that looks only at the sign still works.
	int r = CompareItems(a, b);
	return r > 0 ? 2 : r;
}

int KeyOf(const CAVLNode *node)
{
	// A null node maps to -1 so that "not found" can sit in the same EXPECT_EQ as a real key; the
	// fixed tests use no negative keys.
	return node == nullptr ? -1 : static_cast<const Item *>(node->object)->key;
}

class AVLTreeTest : public ::testing::Test
{
protected:
	// Built lazily, so tests that make their own local trees never create this one; all fixture
	// trees share m_region's allocator.
	CAVLTree &Tree()
	{
		if (!m_tree)
			m_tree.reset(new CAVLTree(16, CompareItems, &m_region.allocator));
		return *m_tree;
	}

	// The item goes into m_items before the tree sees it, so its address stays valid for the whole
	// test; the returned pointer lets tests compare node objects or change the key.
	const Item *Add(int key)
	{
		m_items.emplace_back(new Item{key});
		Tree().addObject(m_items.back().get());
		return m_items.back().get();
	}

	// In-order walk from the smallest node through getNextNode, giving keys in ascending order
	// with equal keys in tree order.
	std::vector<int> Keys()
	{
		std::vector<int> keys;
		for (CAVLNode *n = Tree().getSmallest(); n != nullptr; n = Tree().getNextNode(n))
			keys.push_back(KeyOf(n));
		return keys;
	}

	// Declared before m_tree, so it is destroyed after the tree whose nodes it holds.
	HeapRegion m_region;
	std::unique_ptr<CAVLTree> m_tree;
	std::vector<std::unique_ptr<Item>> m_items;
};

TEST_F(AVLTreeTest, AscendingAndZigZagInsertionsGiveTheSameBalancedShape)
{
	// Ascending and descending orders need a single rotation, 3,1,2 and 1,3,2 a double one; all
	// four must end with 2 at the root.
	const int orders[][3] = {{1, 2, 3}, {3, 1, 2}, {1, 3, 2}, {3, 2, 1}};
	for (const auto &order : orders) {
		CAVLTree tree(4, CompareItems, &m_region.allocator);
		Item items[3];
		for (int i = 0; i < 3; i++) {
			items[i].key = order[i];
			tree.addObject(&items[i]);
		}
		CAVLNode *root = tree.getRoot();
		EXPECT_EQ(KeyOf(root), 2);
		// Height counts nodes on the longest downward path, so each leaf is 1 and this root is 2.
		EXPECT_EQ(root->height, 2);
		EXPECT_EQ(root->parent, nullptr);
		EXPECT_EQ(KeyOf(root->left), 1);
		EXPECT_EQ(KeyOf(root->right), 3);
		EXPECT_EQ(root->left->height, 1);
		EXPECT_EQ(root->right->height, 1);
		EXPECT_EQ(root->left->parent, root);
		EXPECT_EQ(root->right->parent, root);
		// isValid returns null when the structure holds for the given node count, and an error
		// message otherwise.
		EXPECT_EQ(tree.isValid(3), nullptr);
	}
}

TEST_F(AVLTreeTest, EqualKeysStayInInsertionOrder)
{
	// Three items share key 5; 4 and 6 are added afterwards so the equal run has neighbours on
	// both sides.
	const Item *a = Add(5);
	const Item *b = Add(5);
	const Item *c = Add(5);
	Add(4);
	Add(6);
	std::vector<const void *> order;
	// Walks forward from the first equal node and stops at the first node holding another key.
	for (CAVLNode *n = Tree().searchFirstEqual(a); n != nullptr && KeyOf(n) == 5; n = Tree().getNextNode(n))
		order.push_back(n->object);
	EXPECT_EQ(order, (std::vector<const void *>{a, b, c}));
	EXPECT_EQ(Tree().searchFirstEqual(a)->object, a);
	EXPECT_EQ(Tree().searchLastEqual(a)->object, c);
	EXPECT_EQ(Tree().findObject(b)->object, b);
	Item stranger{5};
	// findObject matches the object's address, not just its key, so an equal-keyed item that was
	// never added is not found.
	EXPECT_EQ(Tree().findObject(&stranger), nullptr);
}

TEST_F(AVLTreeTest, BoundedSearchesFindTheNearestKeys)
{
	// Keys 10, 20 and 30; each case gives a search, a probe key and the expected key, with -1
	// meaning no node.
	for (int key : {10, 20, 30})
		Add(key);
	struct Case
	{
		const char *search;
		CAVLNode *(CAVLTree::*find)(const void *);
		int key;
		int found;
	};
	const Case cases[] = {
		{"first great", &CAVLTree::searchFirstGreat, 20, 30},
		{"first great equal", &CAVLTree::searchFirstGreatEqual, 20, 20},
		{"first great equal between", &CAVLTree::searchFirstGreatEqual, 21, 30},
		{"first great past the end", &CAVLTree::searchFirstGreat, 30, -1},
		{"last less", &CAVLTree::searchLastLess, 20, 10},
		{"last less equal", &CAVLTree::searchLastLessEqual, 25, 20},
		{"last less equal exact", &CAVLTree::searchLastLessEqual, 30, 30},
		{"last less before the start", &CAVLTree::searchLastLess, 10, -1},
		{"first equal absent", &CAVLTree::searchFirstEqual, 15, -1},
		{"last equal", &CAVLTree::searchLastEqual, 10, 10},
	};
	for (const Case &c : cases) {
		Item key{c.key};
		// Calls the search through its member pointer; the case name is attached to any failure.
		EXPECT_EQ(KeyOf((Tree().*c.find)(&key)), c.found) << c.search;
	}
}

TEST_F(AVLTreeTest, StepsBothWaysAndStopsAtTheEnds)
{
	// Inserting the middle key first gives a perfect tree of height 3 with no rotations.
	for (int key : {4, 2, 6, 1, 3, 5, 7})
		Add(key);
	EXPECT_EQ(Keys(), (std::vector<int>{1, 2, 3, 4, 5, 6, 7}));
	std::vector<int> backwards;
	for (CAVLNode *n = Tree().getLargest(); n != nullptr; n = Tree().getPrevNode(n))
		backwards.push_back(KeyOf(n));
	EXPECT_EQ(backwards, (std::vector<int>{7, 6, 5, 4, 3, 2, 1}));
	// Neither end wraps around: stepping past the largest or before the smallest gives null.
	EXPECT_EQ(Tree().getNextNode(Tree().getLargest()), nullptr);
	EXPECT_EQ(Tree().getPrevNode(Tree().getSmallest()), nullptr);
}

// The replacement node itself moves into the removed node's place; objects never change nodes.
TEST_F(AVLTreeTest, RemovalTakesTheReplacementFromTheHigherSide)
{
	struct Case
	{
		const char *name;
		std::vector<int> keys;
		int replacement;
	};
	// With root 20 removed, the taller side supplies the replacement: left higher gives the
	// largest key on the left (10, or 15 above 12), right higher gives 30, and equal heights give
	// the successor 25.
	const Case cases[] = {
		{"predecessor, a child", {20, 10, 30, 5}, 10},
		{"successor, a child", {20, 10, 30, 35}, 30},
		{"predecessor, deeper", {20, 10, 30, 5, 15, 25, 35, 12}, 15},
		{"successor when even", {20, 10, 30, 5, 15, 25, 35}, 25},
	};
	for (const Case &c : cases) {
		CAVLTree tree(8, CompareItems, &m_region.allocator);
		std::vector<Item> items(c.keys.size());
		CAVLNode *replacement = nullptr;
		for (size_t i = 0; i < c.keys.size(); i++) {
			items[i].key = c.keys[i];
			// addObject returns the node it created, so the node holding the replacement key is
			// captured before the removal.
			CAVLNode *node = tree.addObject(&items[i]);
			if (c.keys[i] == c.replacement)
				replacement = node;
		}
		// Checks that the insertions left 20 at the root; otherwise removing items[0] would not
		// test the root case.
		ASSERT_EQ(KeyOf(tree.getRoot()), 20) << c.name;
		tree.removeObject(&items[0]);
		// Compared by address: the node that already held the replacement key becomes the root.
		EXPECT_EQ(tree.getRoot(), replacement) << c.name;
		EXPECT_EQ(KeyOf(replacement), c.replacement) << c.name;
		EXPECT_EQ(tree.isValid(static_cast<int>(c.keys.size()) - 1), nullptr) << c.name;
	}
}

// A search for the new key would miss the node: 1 is a leaf below the root 2.
TEST_F(AVLTreeTest, UpdateObjectResortsAChangedKey)
{
	Item *moved = const_cast<Item *>(Add(1));
	Add(2);
	Add(3);
	// Changing the key in place leaves the tree out of order until updateObject re-sorts the item.
	moved->key = 9;
	CAVLNode *node = Tree().updateObject(moved);
	ASSERT_NE(node, nullptr);
	EXPECT_EQ(node->object, moved);
	// The walk shows the item with key 9 moved to the end.
	EXPECT_EQ(Keys(), (std::vector<int>{2, 3, 9}));
	Item absent{3};
	// An item that was never added gives null even though its key 3 equals a stored key.
	EXPECT_EQ(Tree().updateObject(&absent), nullptr);
	EXPECT_EQ(Tree().isValid(3), nullptr);
}

TEST_F(AVLTreeTest, IsValidCountsNodes)
{
	// An empty tree passes only with a count of 0 or -1; -1 skips the count check.
	EXPECT_STREQ(Tree().isValid(1), "invalid node count");
	EXPECT_EQ(Tree().isValid(0), nullptr);
	EXPECT_EQ(Tree().isValid(-1), nullptr);
	Add(1);
	Add(2);
	EXPECT_EQ(Tree().isValid(2), nullptr);
	EXPECT_STREQ(Tree().isValid(3), "invalid node count");
}

TEST_F(AVLTreeTest, IsValidNoticesBrokenHeightsAndOrder)
{
	Add(1);
	Item *middle = const_cast<Item *>(Add(2));
	Add(3);
	// Root height 3 above two leaves of height 1 breaks the height rule.
	Tree().getRoot()->height = 3;
	EXPECT_STREQ(Tree().isValid(-1), "Node invalid");
	Tree().getRoot()->height = 2;
	// With heights restored, the root item's key 7 now exceeds its right child's key 3.
	middle->key = 7;
	EXPECT_STREQ(Tree().isValid(-1), "Order invalid");
}

TEST_F(AVLTreeTest, RemoveAllEmptiesTheTreeAndKeepsTheRootHolderInUnitZero)
{
	Item one{1};
	// The node from the first insertion, kept to compare addresses after the tree is emptied.
	CAVLNode *first = Tree().addObject(&one);
	// Keys 2 to 39 make the tree use many more nodes before removeAll.
	for (int key = 2; key < 40; key++)
		Add(key);
	Tree().removeAll();
	EXPECT_EQ(Tree().getRoot(), nullptr);
	EXPECT_EQ(Tree().isValid(0), nullptr);
	Item again{5};
	// Unit 0 holds the root again, so the first node is unit 1 as at the start.
	EXPECT_EQ(Tree().addObject(&again), first);
	EXPECT_EQ(Tree().getRoot(), first);
}

TEST_F(AVLTreeTest, AnotherTreeTakesOverByTheReuseId)
{
	for (int key : {5, 3, 8, 1})
		Add(key);
	// The second tree, built with reuse set and the first tree's reuse id, sees the same root and
	// node count; its insertion of 4 shows up in the first tree's walk.
	CAVLTree taken(16, CompareItems, &m_region.allocator, true, Tree().getReuseID());
	EXPECT_EQ(taken.getRoot(), Tree().getRoot());
	EXPECT_EQ(taken.isValid(4), nullptr);
	Item more{4};
	taken.addObject(&more);
	EXPECT_EQ(Keys(), (std::vector<int>{1, 3, 4, 5, 8}));
}

TEST_F(AVLTreeTest, OutputNamesTheTreeThenItsPool)
{
	CapturingLogger logger;
	Tree().output(&logger, 0);
	// Output begins with a newline and the tree's type, followed by a tab-indented line describing
	// its node pool.
	ASSERT_GE(logger.outputs.size(), 3u);
	EXPECT_EQ(logger.outputs[0].second, "\n");
	EXPECT_EQ(logger.outputs[1].second, "CAVLTree");
	// find gives the offset where the pool line starts, which must be right after "\nCAVLTree", 9
	// characters in.
	EXPECT_EQ(logger.Text().find("\n\tCFixMem:readWrite:unit_size=40,max_unit=17,alloc_unit=1,"),
		strlen("\nCAVLTree"));
	EXPECT_TRUE(Tree().isA("CAVLTree"));
	EXPECT_TRUE(Tree().isA("CBaseObject"));
	EXPECT_STREQ(Tree().getType(), "CAVLTree");
}

TEST(AVLTreeFatal, SearchesNeedCompareResultsOfExactlyOne)
{
	struct Case
	{
		const char *search;
		CAVLNode *(CAVLTree::*find)(const void *);
		int line;
	};
	const Case cases[] = {
		{"first equal", &CAVLTree::searchFirstEqual, 397},
		{"last equal", &CAVLTree::searchLastEqual, 431},
		{"first great equal", &CAVLTree::searchFirstGreatEqual, 286},
		{"first great", &CAVLTree::searchFirstGreat, 313},
		{"last less equal", &CAVLTree::searchLastLessEqual, 341},
		{"last less", &CAVLTree::searchLastLess, 368},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.search);
		// Copied out of the loop so the lambda captures only the member pointer.
		auto find = c.find;
		ExpectFatal(
			[find] {
				HeapRegion region;
				CAVLTree tree(4, CompareWithTwo, &region.allocator);
				Item items[3] = {{1}, {2}, {3}};
				for (Item &item : items)
					tree.addObject(&item);
				if (tree.isValid(3) != nullptr)
					return; // insertion must work with the sign alone
				// Key 0 lies below every stored key.
				Item key{0};
				(tree.*find)(&key);
			},
			Report("DesignError", "Invalid return value of compare function", c.line, AVL_FILE));
	}
}

TEST(AVLTreeFatal, ReusedPoolWithoutRootHolder)
{
	ExpectFatal(
		[] {
			HeapRegion region;
			// A pool in which no root unit was ever allocated; building a tree over it by reuse id
			// must stop with "Reuse invalid index".
			CFixMem empty(sizeof(CAVLNode), 5, &region.allocator);
			CAVLTree tree(4, CompareItems, &region.allocator, true, empty.GetReuseID());
		},
		Report("RuntimeError", "Reuse invalid index", 26, AVL_FILE));
}

// The standard multimap keeps equal keys in insertion order too: the model orders by key, then
// by the sequence number of the (re)insertion.
TEST(AVLTreeModel, RandomChangesMatchAnOrderedMultimap)
{
	HeapRegion region(16 << 20, 256);
	CAVLTree tree(50, CompareItems, &region.allocator);
	// Fixed seed, so a failure reported with its step number can be replayed.
	std::mt19937 random(1214);
	std::vector<std::unique_ptr<Item>> items;
	std::map<std::pair<int, int>, Item *> model;
	// Each item's current sequence number, needed to find its model entry after its key changes.
	std::map<Item *, int> sequenceOf;
	int sequence = 0;
	// Each insertion and reinsertion gets a new, larger sequence number; an item re-sorted with
	// updateObject therefore sorts after equal keys already present, as the tree is expected to
	// place it.
	auto insertModel = [&](Item *item) {
		sequenceOf[item] = sequence;
		model[{item->key, sequence++}] = item;
	};
	auto eraseModel = [&](Item *item) {
		model.erase({item->key, sequenceOf[item]});
		sequenceOf.erase(item);
	};
	auto pick = [&]() {
		auto it = model.begin();
		// Picks an item uniformly by walking the model; linear, but the model stays at 600 items
		// or fewer.
		std::advance(it, random() % model.size());
		return it->second;
	};
	auto modelFind = [&](int key, int which) -> Item * {
		// Sequences start at 0, so {key, -1} sorts before every entry with that key and
		// lower_bound lands on its first one; {key + 1, -1} lands just past its last.
		auto lowKey = model.lower_bound({key, -1});
		auto highKey = model.lower_bound({key + 1, -1});
		switch (which) {
		case 0: // first equal
			return lowKey != model.end() && lowKey->first.first == key ? lowKey->second : nullptr;
		case 1: // last equal
			return lowKey != highKey ? std::prev(highKey)->second : nullptr;
		case 2: // first great
			return highKey != model.end() ? highKey->second : nullptr;
		case 3: // first great equal
			return lowKey != model.end() ? lowKey->second : nullptr;
		case 4: // last less
			return lowKey != model.begin() ? std::prev(lowKey)->second : nullptr;
		default: // last less equal
			return highKey != model.begin() ? std::prev(highKey)->second : nullptr;
		}
	};
	// Ordered to match the cases of modelFind by index.
	CAVLNode *(CAVLTree::*searches[6])(const void *) = {&CAVLTree::searchFirstEqual, &CAVLTree::searchLastEqual,
		&CAVLTree::searchFirstGreat, &CAVLTree::searchFirstGreatEqual, &CAVLTree::searchLastLess,
		&CAVLTree::searchLastLessEqual};
	for (int step = 0; step < 30000; step++) {
		int action = static_cast<int>(random() % 100);
		int size = static_cast<int>(model.size());
		// About 45% inserts while under 600 items, 35% removals, 10% key changes, the rest
		// searches; a branch whose size guard fails falls through to the later branches, ending in
		// a search.
		if (action < 45 && size < 600) {
			// Keys from 0 to 199 over up to 600 items make equal keys common.
			items.emplace_back(new Item{static_cast<int>(random() % 200)});
			CAVLNode *node = tree.addObject(items.back().get());
			ASSERT_EQ(node->object, items.back().get());
			insertModel(items.back().get());
		} else if (action < 80 && size > 0) {
			Item *item = pick();
			tree.removeObject(item);
			eraseModel(item);
		} else if (action < 90 && size > 0) {
			Item *item = pick();
			// Erased before the key changes, because the model entry is found by the old key.
			eraseModel(item);
			item->key = static_cast<int>(random() % 200);
			ASSERT_NE(tree.updateObject(item), nullptr);
			insertModel(item);
		} else {
			// Probe keys from -1 to 200 reach one past each end of the key range, so searches also
			// return null at both ends.
			Item key{static_cast<int>(random() % 202) - 1};
			for (int which = 0; which < 6; which++) {
				CAVLNode *found = (tree.*searches[which])(&key);
				ASSERT_EQ(found == nullptr ? nullptr : found->object, modelFind(key.key, which))
					<< "search " << which << " key " << key.key << " step " << step;
			}
		}
		// Structure, heights, order and node count are checked after every step.
		ASSERT_EQ(tree.isValid(static_cast<int>(model.size())), nullptr) << "step " << step;
		// Every 50th step compares the whole in-order walk with the model, including the order of
		// equal keys.
		if (step % 50 == 0) {
			auto expected = model.begin();
			for (CAVLNode *n = tree.getSmallest(); n != nullptr; n = tree.getNextNode(n), ++expected) {
				ASSERT_NE(expected, model.end());
				ASSERT_EQ(n->object, expected->second);
			}
			ASSERT_EQ(expected, model.end());
		}
	}
}

} // namespace
