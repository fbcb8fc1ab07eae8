/*
 * Tests the counter flow, which keeps no messages but maintains a six-byte header file holding the
 * phase and the count. The file is named from the flow name, or from an id written as eight hex
 * digits, plus .con. The tests compare the file bytes with golden headers and reopen files with
 * and without reuse. They run fatal cases in child processes and match them by report text and
 * source file. Disk failures come from a symlink to /dev/full or from a file size limit set in a
 * grandchild. The tests check that a failed write is reported once, that the count still advances,
 * and that the file keeps the last whole header.
 */
#include <gtest/gtest.h>

#include <signal.h>
#include <stdio.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

#include <string>

#include "datastruct/CounterFlow.h"
#include "support/ChildProcess.h"
#include "support/Hex.h"
#include "support/TempDir.h"

namespace {

// Golden headers, worked out by hand from the file layout (u16 phase, s32 count, both
// big-endian): 7306 = 0x1C8A (day number of 2000-01-01), 300 = 0x0000012C, 3 = 0x00000003.
const char *const ZERO_HEADER = "00 00 00 00 00 00";
const char *const PHASE_7306_COUNT_300 = "1C 8A 00 00 01 2C";

class CounterFlowTest : public ::testing::Test
{
protected:
	std::string File(const char *name) const { return m_dir.Prefix() + name + ".con"; }
	const char *Prefix() const { return m_dir.Prefix().c_str(); }

	CTempDir m_dir;
};

// Reads until end of file or error and then closes fd, so the caller must not close it again.
std::string Drain(int fd)
{
	std::string text;
	char buf[4096];
	ssize_t n;
	while ((n = read(fd, buf, sizeof(buf))) > 0)
		text.append(buf, static_cast<size_t>(n));
	close(fd);
	return text;
}

// Runs body in a grandchild whose writes to files are limited to limit bytes (SIGXFSZ
// ignored, so a write over the limit fails with EFBIG). Its output goes through pipes, which
// the limit does not cover, and is passed on by the child, which then ends as the
// grandchild did. Call inside RunInChild.
void RunWithFileSizeLimit(rlim_t limit, const std::function<void()> &body)
{
	int out[2], err[2];
	// A pipe failure ends the child with status 90, distinct from statuses passed on from the
	// body.
	if (pipe(out) != 0 || pipe(err) != 0)
		_exit(90);
	// Flushing before fork keeps buffered text from being printed by both processes.
	fflush(stdout);
	fflush(stderr);
	pid_t pid = fork();
	if (pid == 0) {
		// Closing all four original descriptors here, and the write ends in the parent, lets the
		// parent's reads see end of file once the grandchild exits.
		dup2(out[1], STDOUT_FILENO);
		dup2(err[1], STDERR_FILENO);
		close(out[0]);
		close(err[0]);
		close(out[1]);
		close(err[1]);
		signal(SIGXFSZ, SIG_IGN);
		struct rlimit rl;
		getrlimit(RLIMIT_FSIZE, &rl);
		// Only the soft limit is lowered, so the body can raise it again up to rlim_max.
		rl.rlim_cur = limit;
		setrlimit(RLIMIT_FSIZE, &rl);
		body();
		fflush(stdout);
		fflush(stderr);
		// _exit skips static destructors and test framework cleanup in the grandchild.
		_exit(0);
	}
	close(out[1]);
	close(err[1]);
	// The child reprints the grandchild's text on its own stdout and stderr, where RunInChild
	// collects it.
	std::string outText = Drain(out[0]);
	std::string errText = Drain(err[0]);
	fputs(outText.c_str(), stdout);
	fputs(errText.c_str(), stderr);
	fflush(stdout);
	fflush(stderr);
	int status = 0;
	waitpid(pid, &status, 0);
	// A grandchild killed by a signal makes the child die by the same signal with default
	// handling, so a SIGABRT report still reads as an abort.
	if (WIFSIGNALED(status)) {
		signal(WTERMSIG(status), SIG_DFL);
		raise(WTERMSIG(status));
	}
	// Otherwise the exit status is passed on, with 91 used when the grandchild neither exited nor
	// was signalled.
	_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 91);
}

bool IsFatalReport(const ChildResult &r, const char *message)
{
	// The output must start with "RuntimeError:", the message and " in line ", and must name
	// CounterFlow.cpp. The child must also have been killed by SIGABRT rather than exiting.
	std::string head = std::string("RuntimeError:") + message + " in line ";
	return !r.exited && r.status == SIGABRT && r.out.rfind(head, 0) == 0 &&
		r.out.find(" of file src/datastruct/CounterFlow.cpp\n") != std::string::npos;
}

TEST_F(CounterFlowTest, NewFileHoldsSixZeroBytes)
{
	CCounterFlow flow("DialogRsp", Prefix(), false);
	EXPECT_EQ(flow.GetCount(), 0);
	EXPECT_EQ(flow.GetCommPhaseNo(), 0);
	EXPECT_EQ(ReadFileBytes(File("DialogRsp")), Hex(ZERO_HEADER));
}

TEST_F(CounterFlowTest, ReuseTakesAWholeHeaderAsItIsWithoutWriting)
{
	// Bytes after the header survive reuse, so reuse neither rewrites nor shortens the file.
	std::string original = Hex(PHASE_7306_COUNT_300) + "trailing bytes";
	WriteFileBytes(File("Private"), original);
	CCounterFlow flow("Private", Prefix(), true);
	EXPECT_EQ(flow.GetCommPhaseNo(), 7306);
	EXPECT_EQ(flow.GetCount(), 300);
	EXPECT_EQ(ReadFileBytes(File("Private")), original);
}

TEST_F(CounterFlowTest, ReuseResetsAFileShorterThanSixBytes)
{
	// Each length from 0 to 5 is a partial header. Reuse discards it and writes six zero bytes.
	for (int size = 0; size <= 5; size++) {
		WriteFileBytes(File("Public"), Hex(PHASE_7306_COUNT_300).substr(0, static_cast<size_t>(size)));
		CCounterFlow flow("Public", Prefix(), true);
		EXPECT_EQ(flow.GetCommPhaseNo(), 0) << size;
		EXPECT_EQ(flow.GetCount(), 0) << size;
		EXPECT_EQ(ReadFileBytes(File("Public")), Hex(ZERO_HEADER)) << size;
	}
}

TEST_F(CounterFlowTest, WithoutReuseResetsTheHeaderAndKeepsLaterBytes)
{
	WriteFileBytes(File("QueryRsp"), Hex(PHASE_7306_COUNT_300) + "xyz");
	CCounterFlow flow("QueryRsp", Prefix(), false);
	EXPECT_EQ(flow.GetCount(), 0);
	// Without reuse only the six header bytes are overwritten; the file is not shortened, so "xyz"
	// remains.
	EXPECT_EQ(ReadFileBytes(File("QueryRsp")), Hex(ZERO_HEADER) + "xyz");
}

TEST_F(CounterFlowTest, AppendsCountInBigEndian)
{
	CCounterFlow flow("Private", Prefix(), false);
	// Data and length play no part. Each append returns the count before it, so three appends
	// return 0, 1 and 2 and store count 3.
	EXPECT_EQ(flow.Append(nullptr, 0), 0);
	EXPECT_EQ(flow.Append(const_cast<char *>("abc"), 3), 1);
	EXPECT_EQ(flow.Append(nullptr, 0), 2);
	EXPECT_EQ(ReadFileBytes(File("Private")), Hex("00 00 00 00 00 03"));
	// 0x01020304 shows the byte order of every count byte.
	EXPECT_TRUE(flow.SetCount(0x01020304));
	EXPECT_EQ(ReadFileBytes(File("Private")), Hex("00 00 01 02 03 04"));
	// The count pointer sees the value SetCount stored.
	EXPECT_EQ(*flow.GetCountPtr(), 0x01020304);
}

TEST_F(CounterFlowTest, PhaseChangeStoresNewPhaseWithCountZero)
{
	CCounterFlow flow("TradingDay", Prefix(), false);
	flow.Append(nullptr, 0);
	flow.Append(nullptr, 0);
	// A new phase resets the count to 0 and stores phase and count together.
	flow.SetCommPhaseNo(7306);
	EXPECT_EQ(flow.GetCount(), 0);
	EXPECT_EQ(ReadFileBytes(File("TradingDay")), Hex("1C 8A 00 00 00 00"));

	// The same phase writes nothing: a change made behind the flow's back survives.
	WriteFileBytes(File("TradingDay"), Hex("AB CD 00 00 00 09"));
	flow.SetCommPhaseNo(7306);
	EXPECT_EQ(ReadFileBytes(File("TradingDay")), Hex("AB CD 00 00 00 09"));
}

TEST_F(CounterFlowTest, TruncateSetsTheCountEvenAboveTheCurrentOne)
{
	CCounterFlow flow("Public", Prefix(), false);
	const int *counter = flow.GetCountPtr();
	// Truncate simply sets the count, here raising it from 0 to 300, 0x12C.
	EXPECT_TRUE(flow.Truncate(300));
	EXPECT_EQ(*counter, 300);
	EXPECT_EQ(ReadFileBytes(File("Public")), Hex("00 00 00 00 01 2C"));
	EXPECT_TRUE(flow.Truncate(2));
	EXPECT_EQ(flow.GetCount(), 2);
	EXPECT_EQ(ReadFileBytes(File("Public")), Hex("00 00 00 00 00 02"));
}

TEST_F(CounterFlowTest, IdNamesTheFileWithEightHexDigits)
{
	{
		// Id 255 becomes the file name 000000ff.con, eight lowercase hex digits.
		CCounterFlow flow(255, Prefix(), false);
	}
	EXPECT_EQ(ReadFileBytes(m_dir.Prefix() + "000000ff.con"), Hex(ZERO_HEADER));
	{
		CCounterFlow flow(0x1A2B3C4D, Prefix(), false);
	}
	EXPECT_EQ(access((m_dir.Prefix() + "1a2b3c4d.con").c_str(), F_OK), 0);
}

TEST_F(CounterFlowTest, CountsSurviveCloseAndReopen)
{
	{
		CCounterFlow flow("Private", Prefix(), false);
		flow.SetCommPhaseNo(13881);
		for (int i = 0; i < 42; i++)
			flow.Append(nullptr, 0);
		// CloseFile returns 0 even when called a second time.
		EXPECT_EQ(flow.CloseFile(), 0);
		EXPECT_EQ(flow.CloseFile(), 0);
	}
	{
		CCounterFlow flow("Private", Prefix(), true);
		EXPECT_EQ(flow.GetCommPhaseNo(), 13881);
		EXPECT_EQ(flow.GetCount(), 42);
		// Reopened with reuse, numbering continues from 42.
		EXPECT_EQ(flow.Append(nullptr, 0), 42);
	}
	CCounterFlow again("Private", Prefix(), true);
	EXPECT_EQ(again.GetCount(), 43);
	// 13881 = 0x3639, 43 = 0x2B.
	EXPECT_EQ(ReadFileBytes(File("Private")), Hex("36 39 00 00 00 2B"));
}

TEST_F(CounterFlowTest, GetIsFatal)
{
	CCounterFlow *flow = new CCounterFlow("Dialog", Prefix(), false);
	ChildResult r = RunInChild([flow] {
		char buffer[8];
		// Get is not supported on a counter flow and ends the process with a report.
		flow->Get(0, buffer, sizeof(buffer));
	});
	delete flow;
	EXPECT_TRUE(IsFatalReport(r, "Can't use this function - CCounterFlow::Get\n")) << r.out;
}

TEST_F(CounterFlowTest, UnopenablePathIsFatal)
{
	std::string prefix = m_dir.Prefix() + "no/such/folder/";
	// A prefix naming folders that do not exist cannot be opened, which is fatal even with reuse.
	ChildResult r = RunInChild([&prefix] { CCounterFlow flow("Private", prefix.c_str(), true); });
	EXPECT_TRUE(IsFatalReport(r, "can not open CFlow file")) << r.out;
}

TEST_F(CounterFlowTest, OverlongPathIsRefusedNotCut)
{
	// Cut to 200 characters, these two names would open one file.
	std::string prefix = m_dir.Prefix() + std::string(200, 'p');
	ChildResult r = RunInChild([&prefix] { CCounterFlow flow("Private", prefix.c_str(), false); });
	EXPECT_TRUE(IsFatalReport(r, "can not open CFlow file")) << r.out;
	std::string cut = (prefix + "Private.con").substr(0, 200);
	// The path cut to 200 characters must not have been created.
	EXPECT_NE(access(cut.c_str(), F_OK), 0);
}

TEST_F(CounterFlowTest, FullDiskAtInitIsFatal)
{
	// Writes to /dev/full fail with ENOSPC, so writing the initial header there is fatal.
	ASSERT_EQ(symlink("/dev/full", File("Full").c_str()), 0);
	ChildResult r = RunInChild([this] { CCounterFlow flow("Full", Prefix(), false); });
	EXPECT_TRUE(IsFatalReport(r, "can not init CFlow file")) << r.out;
}

TEST_F(CounterFlowTest, FileSizeLimitAtInitIsFatal)
{
	ChildResult r = RunInChild([this] {
		// A zero-byte file size limit makes the initial header write fail.
		RunWithFileSizeLimit(0, [this] { CCounterFlow flow("Limited", Prefix(), false); });
	});
	EXPECT_TRUE(IsFatalReport(r, "can not init CFlow file")) << r.out;
}

TEST_F(CounterFlowTest, FailedAppendStillCountsAndIsReportedOnce)
{
	ASSERT_EQ(symlink("/dev/full", File("Full").c_str()), 0);
	ChildResult r = RunInChild([this] {
		// Reuse reads six zero bytes from /dev/full and writes nothing.
		CCounterFlow flow("Full", Prefix(), true);
		// Both appends still return 0 and 1 and raise the count to 2 though no write succeeds, and
		// WriteFile returns false.
		int a = flow.Append(nullptr, 0);
		int b = flow.Append(nullptr, 0);
		bool stored = flow.WriteFile();
		printf("%d %d %d %d\n", a, b, flow.GetCount(), stored ? 1 : 0);
	});
	EXPECT_FALSE(r.Failed()) << r.out << r.err;
	EXPECT_EQ(r.out, "0 1 2 0\n");
	// The write failure is reported on stderr only once across the failing appends and WriteFile.
	size_t first = r.err.find("can not write");
	EXPECT_NE(first, std::string::npos) << r.err;
	EXPECT_EQ(r.err.find("can not write", first + 1), std::string::npos) << r.err;
}

TEST_F(CounterFlowTest, FileCatchesUpAfterAFailedWrite)
{
	{
		CCounterFlow flow("Private", Prefix(), false);
		flow.SetCount(5);
	}
	ChildResult r = RunInChild([this] {
		RunWithFileSizeLimit(0, [this] {
			// Reuse only reads, so opening works under the zero limit; the two appends then fail
			// to write.
			CCounterFlow flow("Private", Prefix(), true);
			int a = flow.Append(nullptr, 0);
			int b = flow.Append(nullptr, 0);
			// The disk has room again: the next store writes the whole current state.
			struct rlimit rl;
			getrlimit(RLIMIT_FSIZE, &rl);
			rl.rlim_cur = rl.rlim_max;
			setrlimit(RLIMIT_FSIZE, &rl);
			int c = flow.Append(nullptr, 0);
			printf("%d %d %d %d\n", a, b, c, flow.GetCount());
		});
	});
	EXPECT_FALSE(r.Failed()) << r.out << r.err;
	// Numbers continue 5, 6 and 7, the file ends with count 8, and the failure is reported once.
	EXPECT_EQ(r.out, "5 6 7 8\n");
	size_t first = r.err.find("can not write");
	EXPECT_NE(first, std::string::npos) << r.err;
	EXPECT_EQ(r.err.find("can not write", first + 1), std::string::npos) << r.err;
	EXPECT_EQ(ReadFileBytes(File("Private")), Hex("00 00 00 00 00 08"));
}

TEST_F(CounterFlowTest, ShortWriteNeverPairsANewPhaseWithAnOldCount)
{
	WriteFileBytes(File("Public"), Hex(PHASE_7306_COUNT_300));
	ChildResult r = RunInChild([this] {
		// Room for three of the six bytes: the write of the new header is cut short.
		RunWithFileSizeLimit(3, [this] {
			CCounterFlow flow("Public", Prefix(), true);
			// The write of the new header fails, but the flow still moves to phase 7307 with count
			// 0.
			flow.SetCommPhaseNo(7307);
			printf("%u %d\n", flow.GetCommPhaseNo(), flow.GetCount());
		});
	});
	EXPECT_FALSE(r.Failed()) << r.out << r.err;
	EXPECT_EQ(r.out, "7307 0\n");
	EXPECT_NE(r.err.find("can not write"), std::string::npos) << r.err;
	// Still the last whole header, not 1C 8B 00 00 01 2C.
	EXPECT_EQ(ReadFileBytes(File("Public")), Hex(PHASE_7306_COUNT_300));
}

} // namespace
