/*
 * Checks CEventQueue on its own: posted events go into a fixed ring, and sent (sync) events go
 * into a separate list that PeekEvent drains first. ClearEvent blanks a handler's pending events
 * in both. H1 and H2 are made-up addresses that the tests only store and compare.
 */
#include <gtest/gtest.h>

#include "event/EventQueue.h"

static CEventHandler *const H1 = reinterpret_cast<CEventHandler *>(0x1000);
static CEventHandler *const H2 = reinterpret_cast<CEventHandler *>(0x2000);

TEST(EventQueue, FullRingRefusesPostAndKeepsEveryAcceptedEventInOrder)
{
	// A ring built with 2048 takes 2047 events before it refuses one.
	CEventQueue queue(2048);
	for (int i = 0; i < 2047; i++)
		ASSERT_TRUE(queue.AddPostEvent(H1, 100, static_cast<unsigned int>(i), nullptr));
	EXPECT_FALSE(queue.AddPostEvent(H1, 100, 9999, nullptr));

	CEvent event;
	ASSERT_TRUE(queue.PeekEvent(event));
	EXPECT_EQ(event.param, 0u);
	// Each take frees exactly one slot, and the refused event never entered the ring.
	EXPECT_TRUE(queue.AddPostEvent(H1, 100, 2047, nullptr)); // room again after one take
	EXPECT_FALSE(queue.AddPostEvent(H1, 100, 9999, nullptr));

	for (unsigned int expected = 1; expected <= 2047; expected++) {
		ASSERT_TRUE(queue.PeekEvent(event));
		ASSERT_EQ(event.param, expected);
		ASSERT_EQ(event.handler, H1);
		ASSERT_EQ(event.sync, nullptr);
	}
	EXPECT_FALSE(queue.PeekEvent(event));
	EXPECT_TRUE(queue.Empty());
}

TEST(EventQueue, SentEventsOvertakePostedOnesAndKeepTheirOwnOrder)
{
	CEventQueue queue(16);
	CSyncEvent first;
	first.event.handler = H2;
	first.event.id = 7;
	CSyncEvent second;
	second.event.handler = H2;
	second.event.id = 8;
	queue.AddPostEvent(H1, 1000, 1, nullptr);
	queue.AddPostEvent(H1, 1001, 2, nullptr);
	queue.AddSyncEvent(&first);
	queue.AddSyncEvent(&second);

	CEvent event;
	ASSERT_TRUE(queue.PeekEvent(event));
	EXPECT_EQ(event.id, 7);
	EXPECT_EQ(event.sync, &first);
	ASSERT_TRUE(queue.PeekEvent(event));
	EXPECT_EQ(event.id, 8);
	EXPECT_EQ(event.sync, &second);
	ASSERT_TRUE(queue.PeekEvent(event));
	EXPECT_EQ(event.id, 1000);
	ASSERT_TRUE(queue.PeekEvent(event));
	EXPECT_EQ(event.id, 1001);
	EXPECT_FALSE(queue.PeekEvent(event));
}

TEST(EventQueue, ClearEventNullsTheHandlerInRingAndListAndRemovesNothing)
{
	CEventQueue queue(4);
	// Move the ring's positions so that the pending events wrap around the end.
	CEvent event;
	// Three add-and-take rounds move both positions three slots on, so the next three posts wrap
	// past the end of the size-4 ring.
	for (int i = 0; i < 3; i++) {
		queue.AddPostEvent(H2, 1, 0, nullptr);
		queue.PeekEvent(event);
	}
	queue.AddPostEvent(H1, 10, 0, nullptr);
	queue.AddPostEvent(H2, 11, 0, nullptr);
	queue.AddPostEvent(H1, 12, 0, nullptr);
	CSyncEvent sync;
	sync.event.handler = H1;
	sync.event.id = 13;
	queue.AddSyncEvent(&sync);

	queue.ClearEvent(H1);

	struct Expected
	{
		int id;
		CEventHandler *handler;
	} expected[] = {{13, nullptr}, {10, nullptr}, {11, H2}, {12, nullptr}};
	// Cleared events are still handed out, with a null handler, in the usual order: the sync event
	// first, then the ring's events.
	for (const Expected &e : expected) {
		ASSERT_TRUE(queue.PeekEvent(event));
		EXPECT_EQ(event.id, e.id);
		EXPECT_EQ(event.handler, e.handler);
	}
	EXPECT_FALSE(queue.PeekEvent(event));
}

TEST(EventQueue, PostedEventCarriesItsValuesUntouched)
{
	CEventQueue queue(8);
	int payload = 0;
	// 0xFFFFFFFF is the largest unsigned int, and it must come back unchanged.
	queue.AddPostEvent(H1, 0x2001, 0xFFFFFFFFu, &payload);
	CEvent event;
	ASSERT_TRUE(queue.PeekEvent(event));
	EXPECT_EQ(event.handler, H1);
	EXPECT_EQ(event.id, 0x2001);
	EXPECT_EQ(event.param, 0xFFFFFFFFu);
	EXPECT_EQ(event.data, &payload);
}
