/*
 * Tests the balanced binary index of object pointers ordered by a caller's compare function,
 * including several objects with equal keys. CheckSubtree walks the tree to verify parent links,
 * stored heights and a child height difference of at most one at every node. Equal keys are
 * expected in insertion order, which is how a std::multimap keeps them, so the random test mirrors
 * every change in a multimap. After each step it compares in-order walks in both directions and
 * all six searches. Removal is checked both by pointer identity and by a node found through
 * search. A compare result outside -1 to 1 must end the process with a fixed report.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <random>
#include <vector>

#include "datastruct/Index.h"
#include "support/ChildProcess.h"

namespace {

// Only key takes part in ordering. serial just tells equal-key items apart when a test reads them.
struct Item
{
	int key;
	int serial;
};

// Returns exactly -1, 0 or 1, the only results the index accepts.
int CompareItems(const void *a, const void *b)
{
	int ka = static_cast<const Item *>(a)->key;
	int kb = static_cast<const Item *>(b)->key;
	return ka < kb ? -1 : (ka > kb ? 1 : 0);
}

// Returns 2 for every pair, a value outside the accepted range.
int BadCompare(const void *, const void *)
{
	return 2;
}

// Maps a missing node to null, so a failed search compares equal to a null expected item.
Item *ObjectOf(CIndexNode *node)
{
	return node == nullptr ? nullptr : static_cast<Item *>(node->object);
}

// Checks links, heights and balance below node; returns the subtree's height.
int CheckSubtree(CIndexNode *node, CIndexNode *parent, int &nodes)
{
	// An empty subtree has height 0, so a leaf must store height 1.
	if (node == nullptr)
		return 0;
	EXPECT_EQ(node->parent, parent);
	nodes++;
	int l = CheckSubtree(node->left, node, nodes);
	int r = CheckSubtree(node->right, node, nodes);
	// The two checks together bound the height difference to at most one either way.
	EXPECT_LE(l - r, 1);
	EXPECT_LE(r - l, 1);
	int height = (l > r ? l : r) + 1;
	EXPECT_EQ(node->height, height);
	return height;
}

TEST(Index, EmptyIndexFindsNothing)
{
	CIndex index(CompareItems);
	Item key{1, 0};
	EXPECT_EQ(index.getSmallest(), nullptr);
	EXPECT_EQ(index.getLargest(), nullptr);
	EXPECT_EQ(index.searchFirstEqual(&key), nullptr);
	EXPECT_EQ(index.searchLastEqual(&key), nullptr);
	EXPECT_EQ(index.searchLastLess(&key), nullptr);
	EXPECT_EQ(index.searchLastLessEqual(&key), nullptr);
	EXPECT_EQ(index.searchFirstGreat(&key), nullptr);
	EXPECT_EQ(index.searchFirstGreatEqual(&key), nullptr);
	EXPECT_EQ(index.findObject(&key), nullptr);
	EXPECT_EQ(index.getCount(), 0);
}

TEST(Index, SearchesFindTheRightOneOfEqualObjects)
{
	CIndex index(CompareItems);
	// The two items with key 2 are added as items[1] and then items[2], so the first equal is
	// items[1] and the last is items[2].
	Item items[] = {{1, 0}, {2, 1}, {2, 2}, {3, 3}};
	for (Item &item : items)
		index.addObject(&item);
	Item two{2, -1}, four{4, -1}, zero{0, -1};
	EXPECT_EQ(ObjectOf(index.searchFirstEqual(&two)), &items[1]);
	EXPECT_EQ(ObjectOf(index.searchLastEqual(&two)), &items[2]);
	// The last less is key 1, the last less-or-equal is the later key 2, the first greater is key
	// 3, and the first greater-or-equal is the earlier key 2.
	EXPECT_EQ(ObjectOf(index.searchLastLess(&two)), &items[0]);
	EXPECT_EQ(ObjectOf(index.searchLastLessEqual(&two)), &items[2]);
	EXPECT_EQ(ObjectOf(index.searchFirstGreat(&two)), &items[3]);
	EXPECT_EQ(ObjectOf(index.searchFirstGreatEqual(&two)), &items[1]);
	EXPECT_EQ(index.searchFirstGreatEqual(&four), nullptr);
	EXPECT_EQ(index.searchLastLess(&zero), nullptr);
	EXPECT_EQ(ObjectOf(index.getSmallest()), &items[0]);
	EXPECT_EQ(ObjectOf(index.getLargest()), &items[3]);
	EXPECT_EQ(ObjectOf(index.getNextNode(index.searchFirstEqual(&two))), &items[2]);
	EXPECT_EQ(ObjectOf(index.getPrevNode(index.searchFirstEqual(&two))), &items[0]);
}

TEST(Index, AscendingInsertsStayBalanced)
{
	CIndex index(CompareItems);
	Item items[7];
	// Ascending inserts would form a chain of height 7 without rebalancing. Seven balanced nodes
	// give height 3.
	for (int i = 0; i < 7; i++) {
		items[i] = Item{i + 1, i};
		index.addObject(&items[i]);
	}
	ASSERT_NE(index.getRoot(), nullptr);
	EXPECT_EQ(index.getRoot()->height, 3);
	int nodes = 0;
	CheckSubtree(index.getRoot(), nullptr, nodes);
	EXPECT_EQ(nodes, 7);
}

TEST(Index, RemovingAnAbsentPointerChangesNothing)
{
	CIndex index(CompareItems);
	Item a{1, 0}, b{2, 1}, stranger{2, 9};
	index.addObject(&a);
	index.addObject(&b);
	// stranger equals b by key but is a different pointer, so removal by pointer must find nothing
	// to remove.
	index.removeObject(&stranger);
	EXPECT_EQ(index.getCount(), 2);
	EXPECT_EQ(ObjectOf(index.searchFirstEqual(&stranger)), &b);
}

TEST(Index, RemovesExactlyTheGivenOfTwoEqualObjects)
{
	CIndex index(CompareItems);
	Item a{5, 0}, b{5, 1};
	index.addObject(&a);
	index.addObject(&b);
	// a and b compare equal, yet only a may go. findObject goes by pointer as well, since it gives
	// null for a.
	index.removeObject(&a);
	EXPECT_EQ(index.getCount(), 1);
	EXPECT_EQ(ObjectOf(index.getSmallest()), &b);
	EXPECT_EQ(index.findObject(&a), nullptr);
	EXPECT_EQ(ObjectOf(index.findObject(&b)), &b);
}

TEST(Index, WorksAgainAfterClearAndReusesFreedNodes)
{
	CIndex index(CompareItems);
	Item items[20];
	for (int i = 0; i < 20; i++) {
		items[i] = Item{i, i};
		index.addObject(&items[i]);
	}
	index.clear();
	EXPECT_EQ(index.getCount(), 0);
	EXPECT_EQ(index.getRoot(), nullptr);
	CIndexNode *node = index.addObject(&items[3]);
	// The node is removed by its address, and its memory should serve the next add.
	index.removeNode(node);
	EXPECT_EQ(index.addObject(&items[4]), node); // taken back from the free list
	EXPECT_EQ(ObjectOf(index.getSmallest()), &items[4]);
}

TEST(Index, CompareResultOutsideMinusOneToOneIsFatal)
{
	// The body runs in a child process so that the fatal report does not end the test binary. Its
	// output is captured in r.out.
	ChildResult r = RunInChild([] {
		CIndex index(BadCompare);
		Item a{1, 0}, key{1, 0};
		index.addObject(&a);
		index.searchFirstEqual(&key);
	});
	EXPECT_TRUE(r.Failed());
	// rfind from position 0 tests that the output starts with this prefix.
	EXPECT_EQ(r.out.rfind("DesignError:Invalid return value of compare function in line ", 0), 0u)
		<< r.out;
	EXPECT_NE(r.out.find("of file src/datastruct/Index.cpp\n"), std::string::npos) << r.out;
}

// Reference: a multimap keeps equal keys in insertion order, as the index must.
typedef std::multimap<int, Item *> Model;

// lower_bound gives the first element not less than k, which counts only when its key is exactly
// k.
Item *ModelFirstEqual(Model &m, int k)
{
	auto it = m.lower_bound(k);
	return it != m.end() && it->first == k ? it->second : nullptr;
}

// Stepping back from upper_bound gives the last element not greater than k, again only when its
// key equals k.
Item *ModelLastEqual(Model &m, int k)
{
	auto it = m.upper_bound(k);
	if (it == m.begin())
		return nullptr;
	--it;
	return it->first == k ? it->second : nullptr;
}

// Gives the element just before a position, or null at the start. Before lower_bound is the last
// less; before upper_bound is the last less-or-equal.
Item *ModelBefore(Model &m, Model::iterator it)
{
	return it == m.begin() ? nullptr : std::prev(it)->second;
}

Item *ModelAt(Model &m, Model::iterator it)
{
	return it == m.end() ? nullptr : it->second;
}

void CheckAgainstModel(CIndex &index, Model &model, std::mt19937 &rng, int keyRange)
{
	ASSERT_EQ(index.getCount(), static_cast<int>(model.size()));
	int nodes = 0;
	CheckSubtree(index.getRoot(), nullptr, nodes);
	ASSERT_EQ(nodes, index.getCount());
	// The walks below stop here if the structure is already broken, since a bad tree could make
	// them loop or crash.
	ASSERT_FALSE(::testing::Test::HasFailure());

	// In order, both ways.
	CIndexNode *node = index.getSmallest();
	for (auto &entry : model) {
		ASSERT_NE(node, nullptr);
		ASSERT_EQ(ObjectOf(node), entry.second);
		node = index.getNextNode(node);
	}
	ASSERT_EQ(node, nullptr);
	node = index.getLargest();
	for (auto it = model.rbegin(); it != model.rend(); ++it) {
		ASSERT_EQ(ObjectOf(node), it->second);
		node = index.getPrevNode(node);
	}
	ASSERT_EQ(node, nullptr);

	for (int i = 0; i < 4; i++) {
		// Keys run from -1 to keyRange, so probes fall below and above every stored key. With 60,
		// rng % 62 - 1 gives -1 to 60.
		Item key{static_cast<int>(rng() % static_cast<unsigned>(keyRange + 2)) - 1, -1};
		int k = key.key;
		ASSERT_EQ(ObjectOf(index.searchFirstEqual(&key)), ModelFirstEqual(model, k));
		ASSERT_EQ(ObjectOf(index.searchLastEqual(&key)), ModelLastEqual(model, k));
		ASSERT_EQ(ObjectOf(index.searchLastLess(&key)), ModelBefore(model, model.lower_bound(k)));
		ASSERT_EQ(ObjectOf(index.searchLastLessEqual(&key)), ModelBefore(model, model.upper_bound(k)));
		ASSERT_EQ(ObjectOf(index.searchFirstGreat(&key)), ModelAt(model, model.upper_bound(k)));
		ASSERT_EQ(ObjectOf(index.searchFirstGreatEqual(&key)), ModelAt(model, model.lower_bound(k)));
	}
}

TEST(Index, MatchesAnOrderedMultimapUnderRandomUse)
{
	std::mt19937 rng(20261214);
	const int keyRange = 60; // many equal keys
	CIndex index(CompareItems);
	Model model;
	std::vector<std::unique_ptr<Item>> store;
	std::vector<Item *> present;
	int serial = 0;
	for (int step = 0; step < 30000; step++) {
		unsigned op = rng() % 10;
		// Half of the steps add an item, and so does any step where nothing is present, so
		// removals always have a target.
		if (op < 5 || present.empty()) {
			store.emplace_back(new Item{static_cast<int>(rng() % keyRange), serial++});
			Item *item = store.back().get();
			ASSERT_EQ(index.addObject(item)->object, item);
			model.emplace(item->key, item);
			present.push_back(item);
		} else if (op < 8) {
			// Remove a random present object by pointer, often one of several equal ones.
			size_t at = rng() % present.size();
			Item *item = present[at];
			ASSERT_EQ(ObjectOf(index.findObject(item)), item);
			index.removeObject(item);
			ASSERT_EQ(index.findObject(item), nullptr);
			// Only the model entry with this pointer is erased, not every entry with an equal key.
			auto range = model.equal_range(item->key);
			for (auto it = range.first; it != range.second; ++it) {
				if (it->second == item) {
					model.erase(it);
					break;
				}
			}
			// Present order does not matter, so the last item fills the hole.
			present[at] = present.back();
			present.pop_back();
		} else if (op < 9) {
			// Remove through a node found by search: the first of its key.
			Item key{static_cast<int>(rng() % keyRange), -1};
			CIndexNode *node = index.searchFirstEqual(&key);
			Item *expected = ModelFirstEqual(model, key.key);
			ASSERT_EQ(ObjectOf(node), expected);
			if (node != nullptr) {
				index.removeNode(node);
				// The node found is the first of its key, which is the model's lower_bound entry.
				model.erase(model.lower_bound(key.key));
				for (size_t i = 0; i < present.size(); i++) {
					if (present[i] == expected) {
						present[i] = present.back();
						present.pop_back();
						break;
					}
				}
			}
		} else {
			// A pointer that is not in the index.
			Item stranger{static_cast<int>(rng() % keyRange), -1};
			index.removeObject(&stranger);
		}
		// Every 2500 steps, clearing checks that the index works again from empty.
		if (step % 2500 == 2499) {
			index.clear();
			model.clear();
			present.clear();
		}
		CheckAgainstModel(index, model, rng, keyRange);
		// HasFailure also catches the non-fatal checks from CheckSubtree, so the step where things
		// went wrong is reported.
		if (::testing::Test::HasFatalFailure() || ::testing::Test::HasFailure())
			FAIL() << "at step " << step;
	}
}

} // namespace
