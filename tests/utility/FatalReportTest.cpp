/*
 * Checks that REPORT_DESIGN_ERROR and REPORT_RUNTIME_ERROR print one line on stdout giving kind,
 * message, number and file, then stop with SIGABRT; these run in child processes because they end
 * the process. It also covers CMutex's failure path when a non-owner unlocks, the copies that the
 * error objects keep, CMutex re-entry by its owner, and CSpinLockGuard releasing its lock while an
 * exception unwinds.
 */
#include <signal.h>
#include <thread>

#include <gtest/gtest.h>

#include "event/Mutex.h"
#include "support/ChildProcess.h"
#include "utility/Errors.h"

namespace {

struct FatalCase
{
	const char *name;
	void (*body)();
	const char *stdoutLine;
};

void DesignError() { REPORT_DESIGN_ERROR("broken invariant", 42); }
void RuntimeError() { REPORT_RUNTIME_ERROR("can not open file", 7); }

TEST(FatalReport, PrintsExactLineOnStdoutAndStopsAbnormally)
{
	// The expected file is this test's own path and the number is the one passed in, so the macros
	// record the caller's file and the given number.
	const FatalCase cases[] = {
		{"design", DesignError,
		 "DesignError:broken invariant in line 42 of file tests/utility/FatalReportTest.cpp\n"},
		{"runtime", RuntimeError,
		 "RuntimeError:can not open file in line 7 of file tests/utility/FatalReportTest.cpp\n"},
	};
	for (const FatalCase &c : cases) {
		ChildResult r = RunInChild(c.body);
		EXPECT_EQ(r.out, c.stdoutLine) << c.name;
		EXPECT_FALSE(r.exited) << c.name;
		EXPECT_EQ(r.status, SIGABRT) << c.name;
	}
}

TEST(FatalReport, UnlockingMutexFromNonOwnerReportsPerrorThenDesignError)
{
	ChildResult r = RunInChild([] {
		CMutex mutex;
		// The lock is taken on a thread that then ends, so the UnLock below comes from a
		// non-owner. perror writes to stderr before the DesignError line goes to stdout.
		std::thread owner([&] { mutex.Lock(); });
		owner.join();
		mutex.UnLock();
	});
	EXPECT_EQ(r.err, "pthread_mutex_unlock: Operation not permitted\n");
	EXPECT_EQ(r.out, "DesignError:pthread_mutex_unlock in line 116 of file src/event/Mutex.h\n");
	EXPECT_TRUE(r.Failed());
}

TEST(FatalReport, ErrorObjectsKeepCopyOfMessageAndCallSite)
{
	char message[] = "Invalid Object";
	CDesignError design(message, "a.cpp", 12);
	// Changing the caller's buffer after construction does not reach GetMsg, so the message is
	// held as a copy.
	message[0] = 'X';
	EXPECT_STREQ(design.GetMsg(), "Invalid Object");
	EXPECT_STREQ(design.GetFile(), "a.cpp");
	EXPECT_EQ(design.GetLineNo(), 12);

	CRuntimeError runtime("disk full", "b.cpp", 3);
	EXPECT_STREQ(runtime.GetMsg(), "disk full");
	EXPECT_EQ(runtime.GetLineNo(), 3);
}

TEST(Locks, RecursiveMutexCanBeRetakenByItsOwner)
{
	CMutex mutex;
	mutex.Lock();
	// A second Lock by the owner does not block. After two UnLocks, another thread can take the
	// mutex.
	mutex.Lock();
	mutex.UnLock();
	mutex.UnLock();
	bool taken = false;
	std::thread other([&] {
		mutex.Lock();
		taken = true;
		mutex.UnLock();
	});
	other.join();
	EXPECT_TRUE(taken);
}

TEST(Locks, SpinLockGuardReleasesWhenExceptionPasses)
{
	CSpinLock lock;
	try {
		CSpinLockGuard guard(lock);
		throw 1;
	} catch (int) {
	}
	CSpinLockGuard again(lock); // would spin for ever if still held
	SUCCEED();
}

} // namespace
