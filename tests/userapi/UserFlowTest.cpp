// The counter files of the user API: six bytes, big-endian phase then count, rewritten
// whole on every change. Golden bytes are written out by hand from that layout.
#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/Hex.h"
#include "support/TempDir.h"
#include "userapi/OrvexUserFlow.h"

namespace {

// Each test gets its own temporary directory; File reads back the whole counter file, named by
// prefix, flow name and ".con".
class UserFlowTest : public ::testing::Test
{
protected:
	std::string File(const char *name) { return ReadFileBytes(m_dir.Prefix() + name + ".con"); }
	CTempDir m_dir;
};

// Checks that a child process failed with the runtime error report: its output must start with the
// message and line and end with the source path, whatever directory part the compiler put before
// it.
bool IsRuntimeReport(const ChildResult &r, const std::string &msg, int line)
{
	// The file is named as the compiler saw it: relative to the source tree or the build.
	std::string head = "RuntimeError:" + msg + " in line " + std::to_string(line) + " of file ";
	std::string tail = "src/userapi/OrvexUserFlow.cpp\n";
	// rfind at position 0 tests a prefix; the size check keeps compare from starting before the
	// output when it is shorter than head and tail together.
	return r.Failed() && r.out.rfind(head, 0) == 0 && r.out.size() >= head.size() + tail.size() &&
	       r.out.compare(r.out.size() - tail.size(), tail.size(), tail) == 0;
}

TEST_F(UserFlowTest, FreshFileHoldsSixZeroBytes)
{
	// False as the last argument starts afresh instead of reading an existing file.
	COrvexUserFlow flow("DialogRsp", m_dir.Prefix().c_str(), false);
	EXPECT_EQ(File("DialogRsp"), Hex("00 00 00 00 00 00"));
	EXPECT_EQ(flow.GetCount(), 0);
	EXPECT_EQ(flow.GetCommPhaseNo(), 0);
}

TEST_F(UserFlowTest, EachAppendRewritesTheWholeHeader)
{
	COrvexUserFlow flow("QueryRsp", m_dir.Prefix().c_str(), false);
	char byte = 0;
	// Append returns the number of the new entry, starting at 0.
	EXPECT_EQ(flow.Append(&byte, 1), 0);
	EXPECT_EQ(flow.Append(&byte, 1), 1);
	EXPECT_EQ(flow.Append(&byte, 1), 2);
	// Phase 0, count 3.
	EXPECT_EQ(File("QueryRsp"), Hex("00 00 00 00 00 03"));
	EXPECT_EQ(flow.GetCount(), 3);
	// GetCountPtr points at the live count, which follows each Append.
	EXPECT_EQ(*flow.GetCountPtr(), 3);
}

TEST_F(UserFlowTest, ReuseReadsPhaseAndCountAndResetDoesNot)
{
	// Phase 0x2F1C, count 52 (0x34).
	WriteFileBytes(m_dir.Prefix() + "Private.con", Hex("2F 1C 00 00 00 34"));
	{
		// Reading is enough to leave the file as it was, as the check after the block shows.
		COrvexUserFlow flow("Private", m_dir.Prefix().c_str(), true);
		EXPECT_EQ(flow.GetCommPhaseNo(), 0x2F1C);
		EXPECT_EQ(flow.GetCount(), 52);
	}
	EXPECT_EQ(File("Private"), Hex("2F 1C 00 00 00 34"));
	// Opening without reuse zeroes phase and count and writes them out at once.
	COrvexUserFlow reset("Private", m_dir.Prefix().c_str(), false);
	EXPECT_EQ(reset.GetCount(), 0);
	EXPECT_EQ(File("Private"), Hex("00 00 00 00 00 00"));
}

TEST_F(UserFlowTest, ShortFileStartsAtPhaseZeroCountZero)
{
	// Three bytes are short of the six-byte header, so the flow starts at zero and rewrites the
	// file whole.
	WriteFileBytes(m_dir.Prefix() + "Public.con", Hex("2F 1C 00"));
	COrvexUserFlow flow("Public", m_dir.Prefix().c_str(), true);
	EXPECT_EQ(flow.GetCount(), 0);
	EXPECT_EQ(File("Public"), Hex("00 00 00 00 00 00"));
}

TEST_F(UserFlowTest, NewPhaseRestartsCountAndSamePhaseChangesNothing)
{
	WriteFileBytes(m_dir.Prefix() + "Private.con", Hex("2F 1C 00 00 00 34"));
	COrvexUserFlow flow("Private", m_dir.Prefix().c_str(), true);
	// Setting the phase already held writes nothing; a different phase zeroes the count.
	flow.SetCommPhaseNo(0x2F1C);
	EXPECT_EQ(File("Private"), Hex("2F 1C 00 00 00 34"));
	flow.SetCommPhaseNo(0x2F1D);
	EXPECT_EQ(flow.GetCount(), 0);
	EXPECT_EQ(File("Private"), Hex("2F 1D 00 00 00 00"));
}

TEST_F(UserFlowTest, TruncateStoresTheCountUnderTheSamePhase)
{
	WriteFileBytes(m_dir.Prefix() + "Private.con", Hex("2F 1C 00 00 00 34"));
	COrvexUserFlow flow("Private", m_dir.Prefix().c_str(), true);
	// Truncate keeps the phase and stores only the new count.
	EXPECT_TRUE(flow.Truncate(40));
	// 40 = 0x28.
	EXPECT_EQ(File("Private"), Hex("2F 1C 00 00 00 28"));
	// The count is unsigned on file: the largest one survives a reopen.
	EXPECT_TRUE(flow.Truncate(-1));
	EXPECT_EQ(File("Private"), Hex("2F 1C FF FF FF FF"));
}

TEST_F(UserFlowTest, PrefixIsUsedUnchanged)
{
	std::string prefix = m_dir.Prefix() + "acct_";
	// No separator is added between prefix and name.
	COrvexUserFlow flow("TradingDay", prefix.c_str(), true);
	EXPECT_EQ(ReadFileBytes(prefix + "TradingDay.con"), Hex("00 00 00 00 00 00"));
}

TEST_F(UserFlowTest, GetIsFatal)
{
	std::string prefix = m_dir.Prefix();
	// The error ends the process, so the call runs in a child and only its status and output are
	// examined.
	ChildResult r = RunInChild([&prefix] {
		COrvexUserFlow flow("DialogRsp", prefix.c_str(), false);
		char buffer[8];
		flow.Get(0, buffer, sizeof(buffer));
	});
	EXPECT_TRUE(IsRuntimeReport(r, "Can't use this function - COrvexUserFlow::Get\n", 284)) << r.out;
}

TEST_F(UserFlowTest, UnopenableFileIsFatal)
{
	// A prefix inside a directory that does not exist leaves the file unopenable.
	std::string prefix = m_dir.Prefix() + "missing/dir/";
	ChildResult r = RunInChild([&prefix] { COrvexUserFlow flow("Private", prefix.c_str(), true); });
	EXPECT_TRUE(IsRuntimeReport(r, "can not open CFlow file", 331)) << r.out;
}

} // namespace
