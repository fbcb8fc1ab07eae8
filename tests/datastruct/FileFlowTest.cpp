#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "datastruct/FileFlow.h"
#include "FatalReport.h"
#include "support/Hex.h"
#include "support/TempDir.h"

namespace {

const char *const SOURCE = "src/datastruct/FileFlow.cpp";

// "msg000" to "msg999": six bytes each, so every record is ten bytes (a length word
// 00 00 00 06, then the text) and message n starts at offset 10n.
std::string FixedMessage(int i)
{
	char text[8];
	snprintf(text, sizeof(text), "msg%03d", i % 1000);
	return text;
}

// Lengths 1 to 20 and an empty message now and then, so offsets only come out right
// when every length word is.
std::string VariedMessage(int i)
{
	if (i % 37 == 5)
		return std::string();
	return std::to_string(i) + std::string(static_cast<size_t>(i % 17), static_cast<char>('a' + i % 26));
}

mode_t GetUmask()
{
	mode_t mask = umask(0);
	umask(mask);
	return mask;
}

class FileFlowTest : public ::testing::Test
{
protected:
	std::string Path(const std::string &file) const { return m_dir.Prefix() + file; }
	const char *Prefix() const { return m_dir.Prefix().c_str(); }

	static void AppendAll(CFileFlow &flow, int count, std::string (*message)(int))
	{
		for (int i = 0; i < count; i++) {
			std::string m = message(i);
			ASSERT_EQ(flow.Append(&m[0], static_cast<int>(m.size())), i);
		}
	}

	static std::string Read(CFileFlow &flow, int id)
	{
		char buffer[64];
		int length = flow.Get(id, buffer, sizeof(buffer));
		return length < 0 ? std::string("<none>") : std::string(buffer, static_cast<size_t>(length));
	}

	bool Exists(const std::string &file) const { return access(Path(file).c_str(), F_OK) == 0; }

	CTempDir m_dir;
};

TEST_F(FileFlowTest, NewFlowHoldsOnlyThePhase)
{
	CFileFlow flow("Orders", Prefix(), false);
	EXPECT_EQ(flow.GetCount(), 0);
	EXPECT_EQ(flow.GetCommPhaseNo(), 0);
	EXPECT_EQ(ReadFileBytes(Path("Orders.id")), Hex("00 00"));
	EXPECT_EQ(ReadFileBytes(Path("Orders.con")), "");
	EXPECT_EQ(*flow.GetCountPtr(), 0);
}

TEST_F(FileFlowTest, WithoutReuseStartsEmptyOverOldFiles)
{
	{
		CFileFlow flow("Orders", Prefix(), false);
		flow.SetCommPhaseNo(7306);
		AppendAll(flow, 120, FixedMessage);
	}
	CFileFlow flow("Orders", Prefix(), false);
	EXPECT_EQ(flow.GetCount(), 0);
	EXPECT_EQ(ReadFileBytes(Path("Orders.con")), "");
	// The phase in memory is still 0, and the file says so.
	EXPECT_EQ(ReadFileBytes(Path("Orders.id")), Hex("00 00"));
}

TEST_F(FileFlowTest, CheckpointIsWrittenWithTheHundredthMessage)
{
	CFileFlow flow("Orders", Prefix(), false);
	flow.SetCommPhaseNo(7306);
	AppendAll(flow, 99, FixedMessage);
	// 7306 = 0x1C8A, the day number of 2000-01-01.
	EXPECT_EQ(ReadFileBytes(Path("Orders.id")), Hex("1C 8A"));
	std::string content = ReadFileBytes(Path("Orders.con"));
	ASSERT_EQ(content.size(), 990u);
	// "msg000" = 6D 73 67 30 30 30 behind the length 6; "msg098" starts at 980.
	EXPECT_EQ(content.substr(0, 10), Hex("00 00 00 06 6D 73 67 30 30 30"));
	EXPECT_EQ(content.substr(980), Hex("00 00 00 06 6D 73 67 30 39 38"));

	std::string m = FixedMessage(99);
	EXPECT_EQ(flow.Append(&m[0], 6), 99);
	// Entry 1: offset of message 100 = 100 x 10 = 1000 = 0x3E8 as u64, then 8 zero bytes.
	EXPECT_EQ(ReadFileBytes(Path("Orders.id")),
		Hex("1C 8A  00 00 00 00 00 00 03 E8  00 00 00 00 00 00 00 00"));
	EXPECT_EQ(ReadFileBytes(Path("Orders.con")).size(), 1000u);
	EXPECT_EQ(flow.GetContentSize(), 1000);
}

TEST_F(FileFlowTest, ReuseAfter250AppendsLoadsTwoCheckpointsAndFiftyRecords)
{
	{
		CFileFlow flow("Orders", Prefix(), false);
		flow.SetCommPhaseNo(13881);
		AppendAll(flow, 250, VariedMessage);
	}
	CFileFlow flow("Orders", Prefix(), true);
	EXPECT_EQ(flow.GetCount(), 250);
	EXPECT_EQ(flow.GetCommPhaseNo(), 13881);
	EXPECT_EQ(flow.GetContentSize(), static_cast<long long>(ReadFileBytes(Path("Orders.con")).size()));
	// In order (each read continues from the last one) ...
	for (int i = 0; i < 250; i++)
		ASSERT_EQ(Read(flow, i), VariedMessage(i)) << i;
	// ... and out of order (each read starts from its checkpoint).
	for (int i : {249, 0, 100, 99, 199, 200, 57, 57, 150, 3})
		ASSERT_EQ(Read(flow, i), VariedMessage(i)) << i;
	std::string m = "next";
	EXPECT_EQ(flow.Append(&m[0], 4), 250);
	EXPECT_EQ(Read(flow, 250), "next");
}

TEST_F(FileFlowTest, GetOutsideTheFlowIsNotAvailable)
{
	CFileFlow flow("Orders", Prefix(), false);
	AppendAll(flow, 3, FixedMessage);
	EXPECT_EQ(Read(flow, 3), "<none>");
	EXPECT_EQ(Read(flow, -1), "<none>");
	EXPECT_EQ(Read(flow, 2), "msg002");
}

TEST_F(FileFlowTest, TruncateTo150CutsBothFiles)
{
	CFileFlow flow("Orders", Prefix(), false);
	flow.SetCommPhaseNo(7306);
	AppendAll(flow, 250, FixedMessage);
	EXPECT_TRUE(flow.Truncate(300));
	EXPECT_TRUE(flow.Truncate(-1));
	EXPECT_EQ(flow.GetCount(), 250);

	EXPECT_TRUE(flow.Truncate(150));
	EXPECT_EQ(flow.GetCount(), 150);
	// One entry (offset 1000) is left; the content ends behind message 149 at 1500.
	EXPECT_EQ(ReadFileBytes(Path("Orders.id")),
		Hex("1C 8A  00 00 00 00 00 00 03 E8  00 00 00 00 00 00 00 00"));
	EXPECT_EQ(ReadFileBytes(Path("Orders.con")).size(), 1500u);
	EXPECT_EQ(flow.GetContentSize(), 1500);
	EXPECT_EQ(Read(flow, 149), "msg149");

	std::string m = "after";
	EXPECT_EQ(flow.Append(&m[0], 5), 150);
	CFileFlow reopened("Orders", Prefix(), true);
	EXPECT_EQ(reopened.GetCount(), 151);
	EXPECT_EQ(Read(reopened, 150), "after");
	EXPECT_EQ(Read(reopened, 120), "msg120");
}

TEST_F(FileFlowTest, TruncateToAWholeBlockKeepsItsCheckpoint)
{
	CFileFlow flow("Orders", Prefix(), false);
	AppendAll(flow, 250, VariedMessage);
	// Read 199 last, so the offset of 200 comes from the read position.
	EXPECT_EQ(Read(flow, 199), VariedMessage(199));
	EXPECT_TRUE(flow.Truncate(200));
	CFileFlow reopened("Orders", Prefix(), true);
	EXPECT_EQ(reopened.GetCount(), 200);
	EXPECT_EQ(Read(reopened, 199), VariedMessage(199));
	EXPECT_EQ(ReadFileBytes(Path("Orders.id")).size(), 2u + 2 * 16);
}

TEST_F(FileFlowTest, IdNamesTheFilesWithEightHexDigits)
{
	{
		CFileFlow flow(255, Prefix(), false);
	}
	EXPECT_TRUE(Exists("000000ff.id"));
	EXPECT_TRUE(Exists("000000ff.con"));
}

// The day's files go into a folder named after the day, and the flow goes on empty.
TEST_F(FileFlowTest, PhaseChangeFromATradingDayArchivesIntoTheDayFolder)
{
	CFileFlow orders("Orders", Prefix(), false);
	CFileFlow trades("Trades", Prefix(), false);
	orders.SetCommPhaseNo(7306);
	trades.SetCommPhaseNo(7306);
	AppendAll(orders, 101, FixedMessage);
	AppendAll(trades, 2, FixedMessage);
	std::string ordersId = ReadFileBytes(Path("Orders.id"));
	std::string ordersContent = ReadFileBytes(Path("Orders.con"));

	orders.SetCommPhaseNo(7307);
	// The second flow finds the folder made by the first.
	trades.SetCommPhaseNo(7307);
	EXPECT_EQ(ReadFileBytes(Path("20000101/Orders.id")), ordersId);
	EXPECT_EQ(ReadFileBytes(Path("20000101/Orders.con")), ordersContent);
	EXPECT_EQ(ReadFileBytes(Path("20000101/Trades.con")).size(), 20u);
	struct stat st;
	ASSERT_EQ(stat(Path("20000101").c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0775u & ~GetUmask());

	EXPECT_EQ(orders.GetCount(), 0);
	EXPECT_EQ(orders.GetCommPhaseNo(), 7307);
	EXPECT_EQ(ReadFileBytes(Path("Orders.id")), Hex("1C 8B"));
	EXPECT_EQ(ReadFileBytes(Path("Orders.con")), "");
	std::string m = "day two";
	EXPECT_EQ(orders.Append(&m[0], 7), 0);
	EXPECT_EQ(Read(orders, 0), "day two");
	EXPECT_EQ(orders.Append(&m[0], 7), 1);

	// The same phase again changes nothing.
	orders.SetCommPhaseNo(7307);
	EXPECT_EQ(orders.GetCount(), 2);
}

TEST_F(FileFlowTest, PhaseChangeBeforeAnyTradingDayOnlyResets)
{
	for (unsigned phase : {0u, 7305u}) {
		CFileFlow flow("Orders", Prefix(), false);
		flow.SetCommPhaseNo(static_cast<uint16_t>(phase));
		AppendAll(flow, 3, FixedMessage);
		flow.SetCommPhaseNo(7306);
		EXPECT_EQ(flow.GetCount(), 0) << phase;
		EXPECT_EQ(ReadFileBytes(Path("Orders.con")), "") << phase;
		EXPECT_EQ(ReadFileBytes(Path("Orders.id")), Hex("1C 8A")) << phase;
	}
	EXPECT_FALSE(Exists("19800100"));
	EXPECT_FALSE(Exists("19991231"));
	EXPECT_FALSE(Exists("19991231_Orders.con"));
}

// A file where the day folder must go: the folder cannot be made, so the day's files take
// the names with '_' beside it, and the file is left alone.
TEST_F(FileFlowTest, FileInPlaceOfTheDayFolderArchivesUnderUnderscoreNames)
{
	WriteFileBytes(Path("20000101"), "not a folder");
	CFileFlow flow("Orders", Prefix(), false);
	flow.SetCommPhaseNo(7306);
	AppendAll(flow, 5, FixedMessage);
	std::string content = ReadFileBytes(Path("Orders.con"));

	flow.SetCommPhaseNo(7307);
	EXPECT_EQ(ReadFileBytes(Path("20000101")), "not a folder");
	EXPECT_EQ(ReadFileBytes(Path("20000101_Orders.con")), content);
	EXPECT_EQ(ReadFileBytes(Path("20000101_Orders.id")), Hex("1C 8A"));
	EXPECT_EQ(flow.GetCount(), 0);
	EXPECT_EQ(ReadFileBytes(Path("Orders.id")), Hex("1C 8B"));
}

struct BlockedArchive
{
	const char *what;
	std::vector<std::string> folders;
	std::vector<std::pair<std::string, std::string>> files;
};

// When the day's files cannot be archived, the process stops before anything is emptied:
// the files stay as they were and load again on the next start.
TEST_F(FileFlowTest, ArchiveThatCannotBeMadeStopsAndKeepsTheDay)
{
	const std::vector<BlockedArchive> cases = {
		{"an earlier archive of the day", {"20000101"}, {{"20000101/Orders.id", "earlier"}}},
		{"a folder where the archive goes", {"20000101", "20000101/Orders.con"},
			{{"20000101/Orders.con/x", "x"}}},
		{"no folder and an earlier archive beside it", {},
			{{"20000101", "not a folder"}, {"20000101_Orders.con", "earlier"}}},
	};
	for (const BlockedArchive &c : cases) {
		CTempDir dir;
		std::string prefix = dir.Prefix();
		for (const std::string &folder : c.folders)
			ASSERT_EQ(mkdir((prefix + folder).c_str(), 0775), 0) << c.what;
		for (const auto &file : c.files)
			WriteFileBytes(prefix + file.first, file.second);
		{
			CFileFlow flow("Orders", prefix.c_str(), false);
			flow.SetCommPhaseNo(7306);
			AppendAll(flow, 130, FixedMessage);
		}
		std::string id = ReadFileBytes(prefix + "Orders.id");
		std::string content = ReadFileBytes(prefix + "Orders.con");

		ChildResult r = RunInChild([&prefix] {
			CFileFlow flow("Orders", prefix.c_str(), true);
			flow.SetCommPhaseNo(7307);
			printf("went on\n");
		});
		EXPECT_TRUE(IsFatalReport(r, "RuntimeError", "can not archive CFlow file", SOURCE))
			<< c.what << ": " << r.out;
		EXPECT_EQ(ReadFileBytes(prefix + "Orders.id"), id) << c.what;
		EXPECT_EQ(ReadFileBytes(prefix + "Orders.con"), content) << c.what;
		for (const auto &file : c.files)
			EXPECT_EQ(ReadFileBytes(prefix + file.first), file.second) << c.what;

		CFileFlow flow("Orders", prefix.c_str(), true);
		EXPECT_EQ(flow.GetCount(), 130) << c.what;
		EXPECT_EQ(flow.GetCommPhaseNo(), 7306) << c.what;
		EXPECT_EQ(Read(flow, 129), "msg129") << c.what;
	}
}

// A content file that cannot follow its id file into the archive takes the id file back:
// the pair is never split.
TEST_F(FileFlowTest, IdFileComesBackWhenTheContentFileCannotBeMoved)
{
	{
		CFileFlow flow("Orders", Prefix(), false);
		flow.SetCommPhaseNo(7306);
		AppendAll(flow, 3, FixedMessage);
	}
	std::string contentPath = Path("Orders.con");
	ChildResult r = RunInChild([this, &contentPath] {
		CFileFlow flow("Orders", Prefix(), true);
		unlink(contentPath.c_str());
		flow.SetCommPhaseNo(7307);
	});
	EXPECT_TRUE(IsFatalReport(r, "RuntimeError", "can not archive CFlow file", SOURCE)) << r.out;
	EXPECT_EQ(ReadFileBytes(Path("Orders.id")), Hex("1C 8A"));
	EXPECT_FALSE(Exists("20000101/Orders.id"));
}

// Whatever a crash in the middle of Append leaves of the last record: the next start cuts
// it off and says so once; the start after that has nothing to say.
TEST_F(FileFlowTest, TornLastRecordIsCutOnceAndReported)
{
	const std::vector<std::pair<const char *, std::string>> tails = {
		{"part of a length word", Hex("00 00")},
		{"a length without all its bytes", Hex("00 00 00 0A 61 62 63")},
		{"a length word alone", Hex("00 00 00 01")},
	};
	for (const auto &tail : tails) {
		CTempDir dir;
		std::string prefix = dir.Prefix();
		{
			CFileFlow flow("Orders", prefix.c_str(), false);
			flow.SetCommPhaseNo(7306);
			AppendAll(flow, 105, FixedMessage);
		}
		std::string whole = ReadFileBytes(prefix + "Orders.con");
		WriteFileBytes(prefix + "Orders.con", whole + tail.second);

		auto start = [&prefix] {
			CFileFlow flow("Orders", prefix.c_str(), true);
			char buffer[16];
			int length = flow.Get(104, buffer, sizeof(buffer));
			printf("%d %.*s\n", flow.GetCount(), length, buffer);
		};
		ChildResult first = RunInChild(start);
		EXPECT_FALSE(first.Failed()) << tail.first << ": " << first.out;
		EXPECT_EQ(first.out, "105 msg104\n") << tail.first;
		std::string report = "CFileFlow: removed an incomplete last record (" +
			std::to_string(tail.second.size()) + " bytes) from " + prefix + "Orders.con\n";
		EXPECT_EQ(first.err, report) << tail.first;
		EXPECT_EQ(ReadFileBytes(prefix + "Orders.con"), whole) << tail.first;

		ChildResult second = RunInChild(start);
		EXPECT_EQ(second.out, "105 msg104\n") << tail.first;
		EXPECT_EQ(second.err, "") << tail.first;

		CFileFlow flow("Orders", prefix.c_str(), true);
		std::string m = "again";
		EXPECT_EQ(flow.Append(&m[0], 5), 105) << tail.first;
		EXPECT_EQ(Read(flow, 105), "again") << tail.first;
	}
}

TEST_F(FileFlowTest, DamageNoCrashLeavesIsFatalOnReuse)
{
	{
		CFileFlow flow("Orders", Prefix(), false);
		AppendAll(flow, 150, FixedMessage);
	}
	std::string id = ReadFileBytes(Path("Orders.id"));
	std::string content = ReadFileBytes(Path("Orders.con"));
	const std::vector<std::pair<const char *, std::pair<std::string, std::string>>> cases = {
		// 150 records and no checkpoint: 100 or more records behind the last one.
		{"a missing checkpoint", {id.substr(0, 2), content}},
		// The checkpoint at 1000 lies behind the end of the content.
		{"a checkpoint past the end", {id, content.substr(0, 500)}},
	};
	for (const auto &c : cases) {
		WriteFileBytes(Path("Orders.id"), c.second.first);
		WriteFileBytes(Path("Orders.con"), c.second.second);
		ChildResult r = RunInChild([this] { CFileFlow flow("Orders", Prefix(), true); });
		EXPECT_TRUE(IsFatalReport(r, "RuntimeError", "size!=m_nContentSize || i>=BLOCK_SIZE", SOURCE))
			<< c.first << ": " << r.out;
		// Nothing is cut from files that are damaged in a way no crash explains.
		EXPECT_EQ(ReadFileBytes(Path("Orders.con")), c.second.second) << c.first;
	}
}

TEST_F(FileFlowTest, ReuseOfAnIdFileWithoutPhaseStartsEmpty)
{
	{
		CFileFlow flow("Orders", Prefix(), false);
		AppendAll(flow, 3, FixedMessage);
	}
	WriteFileBytes(Path("Orders.id"), Hex("1C"));
	CFileFlow flow("Orders", Prefix(), true);
	EXPECT_EQ(flow.GetCount(), 0);
	EXPECT_EQ(ReadFileBytes(Path("Orders.id")), Hex("00 00"));
	EXPECT_EQ(ReadFileBytes(Path("Orders.con")), "");
}

TEST_F(FileFlowTest, ShortBufferIsFatal)
{
	CFileFlow *flow = new CFileFlow("Orders", Prefix(), false);
	AppendAll(*flow, 1, FixedMessage);
	ChildResult r = RunInChild([flow] {
		char buffer[5];
		flow->Get(0, buffer, sizeof(buffer));
	});
	delete flow;
	EXPECT_TRUE(IsFatalReport(r, "RuntimeError", "Insufficient buffer length while reading CFlow", SOURCE))
		<< r.out;
}

TEST_F(FileFlowTest, ContentCutBehindTheFlowsBackIsFatalToRead)
{
	CFileFlow *flow = new CFileFlow("Orders", Prefix(), false);
	AppendAll(*flow, 20, FixedMessage);
	ASSERT_EQ(truncate(Path("Orders.con").c_str(), 95), 0);
	for (int id : {9, 15}) {
		ChildResult r = RunInChild([flow, id] {
			char buffer[16];
			flow->Get(id, buffer, sizeof(buffer));
		});
		EXPECT_TRUE(IsFatalReport(r, "RuntimeError", "Can not read content file for CFlow", SOURCE))
			<< id << ": " << r.out;
	}
	delete flow;
}

TEST_F(FileFlowTest, FilesThatCannotBeOpenedAreFatal)
{
	std::string missing = m_dir.Prefix() + "no/such/folder/";
	// One character more than a name may have.
	std::string longName(128, 'n');
	const std::vector<std::pair<std::string, std::string>> cases = {
		{missing, "Orders"},
		{m_dir.Prefix(), longName},
	};
	for (const auto &c : cases) {
		ChildResult r = RunInChild([&c] { CFileFlow flow(c.second.c_str(), c.first.c_str(), false); });
		EXPECT_TRUE(IsFatalReport(r, "RuntimeError", "can not open CFlow file", SOURCE)) << r.out;
	}
}

TEST_F(FileFlowTest, ContentThatCannotBeCutIsFatalToInit)
{
	ASSERT_EQ(symlink("/dev/full", Path("Orders.con").c_str()), 0);
	ChildResult r = RunInChild([this] { CFileFlow flow("Orders", Prefix(), false); });
	EXPECT_TRUE(IsFatalReport(r, "RuntimeError", "can not init CFlow file", SOURCE)) << r.out;
}

TEST_F(FileFlowTest, FullDiskIsFatalToAppend)
{
	WriteFileBytes(Path("Orders.id"), Hex("00 00"));
	ASSERT_EQ(symlink("/dev/full", Path("Orders.con").c_str()), 0);
	ChildResult r = RunInChild([this] {
		CFileFlow flow("Orders", Prefix(), true);
		char m[] = "abc";
		flow.Append(m, 3);
	});
	EXPECT_TRUE(IsFatalReport(r, "RuntimeError", "Can not write content file for CFlow", SOURCE)) << r.out;
}

// A record that fits only in part is taken back before the stop, so the next start finds
// whole records only.
TEST_F(FileFlowTest, PartlyWrittenRecordIsTakenBackBeforeTheStop)
{
	std::string big(100, 'b');
	{
		CFileFlow flow("Orders", Prefix(), false);
		for (int i = 0; i < 3; i++)
			flow.Append(&big[0], 100);
	}
	ChildResult r = RunInChild([this, &big] {
		CFileFlow flow("Orders", Prefix(), true);
		// 312 bytes are stored; the next record would end at 416.
		signal(SIGXFSZ, SIG_IGN);
		struct rlimit limit;
		getrlimit(RLIMIT_FSIZE, &limit);
		limit.rlim_cur = 350;
		setrlimit(RLIMIT_FSIZE, &limit);
		flow.Append(&big[0], 100);
	});
	EXPECT_TRUE(IsFatalReport(r, "RuntimeError", "Can not write content file for CFlow", SOURCE)) << r.out;
	EXPECT_EQ(ReadFileBytes(Path("Orders.con")).size(), 312u);
	CFileFlow flow("Orders", Prefix(), true);
	EXPECT_EQ(flow.GetCount(), 3);
}

// The hundredth record without its checkpoint could not be loaded again: it is taken back
// before the stop.
TEST_F(FileFlowTest, CheckpointThatCannotBeWrittenIsFatalAndTakesTheRecordBack)
{
	{
		CFileFlow flow("Orders", Prefix(), false);
		AppendAll(flow, 99, FixedMessage);
	}
	ASSERT_EQ(unlink(Path("Orders.id").c_str()), 0);
	ASSERT_EQ(symlink("/dev/full", Path("Orders.id").c_str()), 0);
	ChildResult r = RunInChild([this] {
		CFileFlow flow("Orders", Prefix(), true);
		char m[] = "msg099";
		flow.Append(m, 6);
	});
	EXPECT_TRUE(IsFatalReport(r, "RuntimeError", "Can not write id file for CFlow", SOURCE)) << r.out;
	EXPECT_EQ(ReadFileBytes(Path("Orders.con")).size(), 990u);
}

} // namespace
