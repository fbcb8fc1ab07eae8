/*
 * Tests a circular doubly linked list of void pointers whose End position is a sentinel node.
 * Insert places an element in front of a position, Erase returns the following position, and
 * Remove drops every copy of a pointer. Node addresses are checked to show that the sentinel and
 * the first 31 elements share one chunk and that a cleared node is taken again first. ExpectLinked
 * confirms the back links and the count after changes, and the random test matches a std::list
 * step by step.
 */
#include <stdint.h>

#include <algorithm>
#include <iterator>
#include <list>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "datastruct/PtrList.h"

namespace {

// Used only for their distinct addresses.
int A, B, C, D;

std::vector<void *> Contents(const CPtrList &list)
{
	std::vector<void *> items;
	for (CPtrListIterator it = list.Begin(); it != list.End(); ++it)
		items.push_back(*it);
	return items;
}

// Every link has its partner, the walk comes back to the sentinel and matches the count.
void ExpectLinked(const CPtrList &list)
{
	// The count bound stops the walk if the forward links form a loop that skips the sentinel.
	TPtrListNode *sentinel = list.End().GetNode();
	int count = 0;
	for (TPtrListNode *node = sentinel->next; node != sentinel; node = node->next) {
		ASSERT_EQ(node->next->prev, node);
		ASSERT_LE(++count, list.GetCount());
	}
	EXPECT_EQ(sentinel->next->prev, sentinel);
	EXPECT_EQ(count, list.GetCount());
}

TEST(PtrList, NewListIsEmpty)
{
	CPtrList list;
	EXPECT_EQ(list.GetCount(), 0);
	EXPECT_EQ(list.Begin(), list.End());
	// In an empty list the sentinel links to itself both ways.
	EXPECT_EQ(list.End().GetNode()->next, list.End().GetNode());
	EXPECT_EQ(list.End().GetNode()->prev, list.End().GetNode());
}

TEST(PtrList, InsertsInFrontOfThePosition)
{
	CPtrList list;
	// Inserting in front of End appends, and the returned iterator points at the new element.
	list.Insert(list.End(), &A);
	list.Insert(list.End(), &B);
	CPtrListIterator c = list.Insert(list.End(), &C);
	EXPECT_EQ(*c, &C);
	list.Insert(list.Begin(), &D);
	EXPECT_EQ(Contents(list), (std::vector<void *>{&D, &A, &B, &C}));
	EXPECT_EQ(list.GetCount(), 4);
	CPtrListIterator back = list.End();
	// Stepping back from End reaches the last element through the sentinel's prev link.
	--back;
	EXPECT_EQ(*back, &C);
	ExpectLinked(list);
}

TEST(PtrList, EraseReturnsTheNextPosition)
{
	CPtrList list;
	CPtrListIterator a = list.Insert(list.End(), &A);
	CPtrListIterator b = list.Insert(list.End(), &B);
	// Erase gives the following position, which is End after the last element.
	EXPECT_EQ(list.Erase(a), b);
	EXPECT_EQ(list.Erase(b), list.End());
	EXPECT_EQ(list.GetCount(), 0);
	ExpectLinked(list);
}

TEST(PtrList, RemoveErasesEveryCopyOfThePointer)
{
	CPtrList list;
	for (void *p : {static_cast<void *>(&A), static_cast<void *>(&B), static_cast<void *>(&A)})
		list.Insert(list.End(), p);
	// Removing a pointer that is not in the list changes nothing.
	list.Remove(&C);
	EXPECT_EQ(list.GetCount(), 3);
	list.Remove(&A);
	EXPECT_EQ(Contents(list), (std::vector<void *>{&B}));
	EXPECT_EQ(list.GetCount(), 1);
	ExpectLinked(list);
}

// Node addresses show where they come from: the sentinel is the first node of the first chunk.
TEST(PtrList, ThirtyOneElementsFitTheFirstChunk)
{
	CPtrList list;
	TPtrListNode *sentinel = list.End().GetNode();
	for (int i = 1; i < 32; i++)
		EXPECT_EQ(list.Insert(list.End(), &A).GetNode(), sentinel + i) << i;
	// The next element must lie outside the 32 slots starting at the sentinel.
	uintptr_t next = reinterpret_cast<uintptr_t>(list.Insert(list.End(), &A).GetNode());
	uintptr_t first = reinterpret_cast<uintptr_t>(sentinel);
	EXPECT_TRUE(next < first || next >= first + 32 * sizeof(TPtrListNode)) << "the 32nd element needs a second chunk";
}

TEST(PtrList, NodeOfTheLastClearedElementIsTakenFirst)
{
	CPtrList list;
	list.Insert(list.End(), &A);
	list.Insert(list.End(), &B);
	CPtrListIterator c = list.Insert(list.End(), &C);
	list.Clear();
	EXPECT_EQ(list.GetCount(), 0);
	EXPECT_EQ(list.Begin(), list.End());
	// The node of C, inserted last before Clear, is the first one reused.
	EXPECT_EQ(list.Insert(list.End(), &D), c);
}

TEST(PtrListModel, RandomInsertsAndErasesMatchAStandardList)
{
	CPtrList list;
	std::list<void *> model;
	std::mt19937 random(32);
	// With only 50 distinct targets, Remove often hits several copies at once.
	std::vector<int> targets(50);
	for (int step = 0; step < 40000; step++) {
		int action = static_cast<int>(random() % 1000);
		// at runs from 0 to the size inclusive, so End is also picked. Both cursors advance in
		// step.
		size_t at = model.empty() ? 0 : random() % (model.size() + 1);
		CPtrListIterator position = list.Begin();
		auto modelPosition = model.begin();
		for (size_t i = 0; i < at; i++, ++position, ++modelPosition) {
		}
		// Inserts stop at 300 elements so the walk to a position stays short.
		if (action < 550 && model.size() < 300) {
			void *p = &targets[random() % targets.size()];
			ASSERT_EQ(*list.Insert(position, p), p);
			model.insert(modelPosition, p);
		} else if (action < 900 && modelPosition != model.end()) {
			CPtrListIterator next = list.Erase(position);
			auto modelNext = model.erase(modelPosition);
			ASSERT_EQ(next == list.End(), modelNext == model.end());
			if (modelNext != model.end()) {
				ASSERT_EQ(*next, *modelNext);
			}
		} else if (action < 998) {
			void *p = &targets[random() % targets.size()];
			list.Remove(p);
			model.remove(p);
		} else {
			list.Clear();
			model.clear();
		}
		ASSERT_EQ(list.GetCount(), static_cast<int>(model.size()));
		// Full contents are compared every 20 steps, since Contents walks the whole list.
		if (step % 20 == 0) {
			ASSERT_EQ(Contents(list), std::vector<void *>(model.begin(), model.end())) << step;
			ExpectLinked(list);
		}
	}
}

} // namespace
