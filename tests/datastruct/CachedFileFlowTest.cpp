/*
 * Exercises a cached flow that writes each appended message into a file flow beneath it while
 * keeping a bounded number of messages in memory. Each test works in a fresh temporary folder and
 * appends numbered messages of varying length. It then checks the result through the flow itself,
 * or through a separate CFileFlow opened with reuse on the same name, which reads only what
 * reached the file. Fatal cases run inside a child process and are matched against the report's
 * kind, text and source file.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "datastruct/CachedFileFlow.h"
#include "datastruct/CounterFlow.h"
#include "datastruct/FileFlow.h"
#include "FatalReport.h"
#include "support/TempDir.h"

namespace {

std::string Message(int i)
{
	// Lengths vary with i. For i = 13 the message is "m13" plus 13 % 11 = 2 '#' characters,
	// "m13##", five bytes.
	return "m" + std::to_string(i) + std::string(static_cast<size_t>(i % 11), '#');
}

class CachedFileFlowTest : public ::testing::Test
{
protected:
	const char *Prefix() const { return m_dir.Prefix().c_str(); }
	std::string Path(const std::string &file) const { return m_dir.Prefix() + file; }

	static std::string Read(CFlow &flow, int id)
	{
		char buffer[64];
		int length = flow.Get(id, buffer, sizeof(buffer));
		return length < 0 ? std::string("<none>") : std::string(buffer, static_cast<size_t>(length));
	}

	static void AppendFrom(CFlow &flow, int first, int last)
	{
		for (int i = first; i < last; i++) {
			std::string m = Message(i);
			// Each append must return the next number, so first must equal the flow's current
			// count. A failing ASSERT_EQ returns only from this helper, not from the calling test.
			ASSERT_EQ(flow.Append(&m[0], static_cast<int>(m.size())), i);
		}
	}

	CTempDir m_dir;
};

TEST_F(CachedFileFlowTest, EveryAppendReachesTheDiskAtOnce)
{
	CCachedFileFlow flow("Orders", Prefix(), false, 0, 4096);
	flow.SetCommPhaseNo(7306);
	size_t expected = 0;
	for (int i = 0; i < 120; i++) {
		std::string m = Message(i);
		ASSERT_EQ(flow.Append(&m[0], static_cast<int>(m.size())), i);
		// Each message adds a four-byte length prefix plus its bytes. Message 0, "m0", gives 6
		// bytes; message 1, "m1#", brings the total to 13. The size is checked after every append,
		// so nothing may wait in memory.
		expected += 4 + m.size();
		ASSERT_EQ(ReadFileBytes(Path("Orders.con")).size(), expected) << i;
	}
	EXPECT_EQ(*flow.GetCountPtr(), 120);
	EXPECT_EQ(flow.GetUnderCount(), 120);
	// An independent flow opened with reuse sees count and phase as stored in the file, not as
	// held by the cached flow.
	CFileFlow disk("Orders", Prefix(), true);
	EXPECT_EQ(disk.GetCount(), 120);
	EXPECT_EQ(disk.GetCommPhaseNo(), 7306);
	EXPECT_EQ(Read(disk, 119), Message(119));
}

// Reopened with a bound of 100, the newest 100 messages are in memory and the older ones
// come from disk; new messages go to both.
TEST_F(CachedFileFlowTest, ReopenWithReuseServesEveryStoredMessage)
{
	{
		CCachedFileFlow flow("Orders", Prefix(), false, 0, 4096);
		flow.SetCommPhaseNo(13881);
		AppendFrom(flow, 0, 250);
	}
	CCachedFileFlow flow("Orders", Prefix(), true, 100, 4096);
	EXPECT_EQ(flow.GetCount(), 250);
	// The phase is read back from the file written by the first flow.
	EXPECT_EQ(flow.GetCommPhaseNo(), 13881);
	for (int i = 0; i < 250; i++)
		ASSERT_EQ(Read(flow, i), Message(i)) << i;
	// The oldest message in memory is 150: dropping it from memory keeps it on disk.
	EXPECT_TRUE(flow.PopFront());
	EXPECT_EQ(Read(flow, 150), Message(150));

	AppendFrom(flow, 250, 260);
	EXPECT_EQ(Read(flow, 259), Message(259));
	// Messages 250 to 259, appended after the reopen, must also be in the file for a separate
	// reader.
	CFileFlow disk("Orders", Prefix(), true);
	EXPECT_EQ(disk.GetCount(), 260);
	EXPECT_EQ(Read(disk, 255), Message(255));
}

TEST_F(CachedFileFlowTest, TruncateCutsTheFileAndReloads)
{
	CCachedFileFlow flow("Orders", Prefix(), false, 0, 4096);
	AppendFrom(flow, 0, 180);
	// Truncate cuts the file to 120 messages and reloads memory from it, so number 120 is gone and
	// the next append gets 120 again.
	EXPECT_TRUE(flow.Truncate(120));
	EXPECT_EQ(flow.GetCount(), 120);
	EXPECT_EQ(Read(flow, 119), Message(119));
	EXPECT_EQ(Read(flow, 120), "<none>");
	AppendFrom(flow, 120, 121);
	CFileFlow disk("Orders", Prefix(), true);
	EXPECT_EQ(disk.GetCount(), 121);
}

TEST_F(CachedFileFlowTest, PhaseChangeArchivesTheDayAndEmptiesBoth)
{
	CCachedFileFlow flow(255, Prefix(), false, 0, 4096);
	flow.SetCommPhaseNo(7306);
	AppendFrom(flow, 0, 3);
	// Moving from phase 7306 to 7307 empties the memory and the file flow's count.
	flow.SetCommPhaseNo(7307);
	EXPECT_EQ(flow.GetCount(), 0);
	EXPECT_EQ(flow.GetUnderCount(), 0);
	// The ended phase's file is expected under a subfolder named 20000101, with id 255 written as
	// 000000ff.
	EXPECT_EQ(access(Path("20000101/000000ff.con").c_str(), F_OK), 0);
	// Numbering restarts at 0 in the new phase.
	AppendFrom(flow, 0, 1);
	EXPECT_EQ(Read(flow, 0), Message(0));
}

TEST_F(CachedFileFlowTest, AttachingAnyOtherFlowIsADesignError)
{
	// Both the locking and the non-locking attach must end the child with the same DesignError
	// report when given a counter flow.
	for (bool locked : {true, false}) {
		ChildResult r = RunInChild([this, locked] {
			CCachedFileFlow flow("Orders", Prefix(), false, 0, 4096);
			CCounterFlow *other = new CCounterFlow("Other", Prefix(), false);
			if (locked)
				flow.AttachUnderFlow(other);
			else
				flow.AttachUnderFlowNoLock(other);
		});
		EXPECT_TRUE(IsFatalReport(r, "DesignError", "CCachedFileFlow can't attach under flow",
			"src/datastruct/CachedFileFlow.cpp"))
			<< locked << ": " << r.out;
	}
}

TEST_F(CachedFileFlowTest, MessageLongerThanTheBlockCannotBeReloaded)
{
	{
		CCachedFileFlow flow("Orders", Prefix(), false, 0, 4096);
		std::string big(100, 'x');
		// With a 4096-byte block, the 100-byte message is stored without trouble.
		flow.Append(&big[0], 100);
	}
	// Reopening with reuse and a 64-byte block reloads the 100-byte message into too small a
	// buffer, which the file flow reports as fatal.
	ChildResult r = RunInChild([this] { CCachedFileFlow flow("Orders", Prefix(), true, 0, 64); });
	EXPECT_TRUE(IsFatalReport(r, "RuntimeError", "Insufficient buffer length while reading CFlow",
		"src/datastruct/FileFlow.cpp"))
		<< r.out;
}

} // namespace
