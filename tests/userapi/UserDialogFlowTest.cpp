// The per-session request queue: whole packages in, each read once by the publisher, at
// most 10000 waiting.
#include <gtest/gtest.h>

#include <string.h>

#include "userapi/OrvexFtdcUserDialogFlow.h"

namespace {

// The queue numbers packages from 0 as Append takes them and refuses one more than
// USER_DIALOG_FLOW_MAX_WAITING unread ones with -1; the refused one is not stored, so GetCount
// stays at the limit.
TEST(UserDialogFlowTest, RefusesThe10001stUnsentPackageUntilOneIsRead)
{
	COrvexFtdcUserDialogFlow flow(nullptr);
	char package[24];
	for (int i = 0; i < USER_DIALOG_FLOW_MAX_WAITING; i++) {
		memset(package, i & 0xFF, sizeof(package));
		ASSERT_EQ(flow.Append(package, sizeof(package)), i);
	}
	EXPECT_EQ(flow.Append(package, sizeof(package)), -1);
	EXPECT_EQ(flow.GetCount(), USER_DIALOG_FLOW_MAX_WAITING);

	char read[64];
	ASSERT_EQ(flow.Get(0, read, sizeof(read)), static_cast<int>(sizeof(package)));
	EXPECT_EQ(read[0], 0);
	EXPECT_EQ(flow.GetWaitingCount(), USER_DIALOG_FLOW_MAX_WAITING - 1);
	// Reading package 0 frees one place: the next package gets the number that follows the total,
	// not the waiting count, and the one after it is refused again.
	EXPECT_EQ(flow.Append(package, sizeof(package)), USER_DIALOG_FLOW_MAX_WAITING);
	EXPECT_EQ(flow.Append(package, sizeof(package)), -1);
}

TEST(UserDialogFlowTest, ReadsInOrderAndAFailedReadLosesNothing)
{
	COrvexFtdcUserDialogFlow flow(nullptr);
	char read[16];
	// Nothing there yet: nothing may leave memory.
	EXPECT_LT(flow.Get(0, read, sizeof(read)), 0);
	flow.Append(const_cast<char *>("first"), 6);
	flow.Append(const_cast<char *>("second"), 7);
	EXPECT_EQ(flow.GetWaitingCount(), 2);
	// Get takes a package number and returns its length; once both are read nothing waits, while
	// GetCount still counts every package appended.
	ASSERT_EQ(flow.Get(0, read, sizeof(read)), 6);
	EXPECT_STREQ(read, "first");
	ASSERT_EQ(flow.Get(1, read, sizeof(read)), 7);
	EXPECT_STREQ(read, "second");
	EXPECT_EQ(flow.GetWaitingCount(), 0);
	EXPECT_EQ(flow.GetCount(), 2);
}

} // namespace
