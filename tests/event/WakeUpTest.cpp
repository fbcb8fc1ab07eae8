#include <gtest/gtest.h>

#include <poll.h>
#include <stdint.h>
#include <unistd.h>

#include "event/WakeUp.h"

namespace {

bool Readable(int fd)
{
	struct pollfd entry = {fd, POLLIN, 0};
	return poll(&entry, 1, 0) == 1;
}

} // namespace

// The handshake of the loop's wait with the threads that wake it, step by step on one
// thread: what the loop is told, and what reaches the descriptor.
TEST(WakeUp, RequestBeforeTheWaitKeepsTheLoopAwakeWithoutAWrite)
{
	CWakeUp wakeUp;
	ASSERT_GE(wakeUp.GetFd(), 0);
	wakeUp.Wake();
	EXPECT_TRUE(wakeUp.BeginWait());
	EXPECT_FALSE(Readable(wakeUp.GetFd()));
	wakeUp.EndWait();
	EXPECT_FALSE(wakeUp.BeginWait());
	wakeUp.EndWait();
}

TEST(WakeUp, RequestsDuringTheWaitWriteOnceAndOneReadDrainsThem)
{
	CWakeUp wakeUp;
	EXPECT_FALSE(wakeUp.BeginWait());
	wakeUp.Wake();
	wakeUp.Wake();
	wakeUp.Wake();
	uint64_t count = 0;
	ASSERT_EQ(read(wakeUp.GetFd(), &count, sizeof(count)), static_cast<ssize_t>(sizeof(count)));
	EXPECT_EQ(count, 1u);
	wakeUp.EndWait();

	EXPECT_FALSE(wakeUp.BeginWait());
	wakeUp.Wake();
	EXPECT_TRUE(Readable(wakeUp.GetFd()));
	wakeUp.EndWait();
	wakeUp.Drain();
	EXPECT_FALSE(Readable(wakeUp.GetFd()));
}

// A request made during the wait is served by the pass after it; one made after the wait
// must keep the next wait from sleeping.
TEST(WakeUp, EndOfTheWaitForgetsServedRequestsOnly)
{
	CWakeUp wakeUp;
	EXPECT_FALSE(wakeUp.BeginWait());
	wakeUp.Wake();
	wakeUp.EndWait();
	wakeUp.Drain();
	EXPECT_FALSE(wakeUp.BeginWait());
	wakeUp.EndWait();
	wakeUp.Wake();
	EXPECT_TRUE(wakeUp.BeginWait());
	EXPECT_FALSE(Readable(wakeUp.GetFd()));
	wakeUp.EndWait();
}
