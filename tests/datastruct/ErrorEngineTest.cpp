/*
 * Tests CErrorEngine's registering of ids with messages, one at a time or from tables that end at
 * the first id 0. It also covers message lookup and keeping the last reported error until it is
 * read with clear. Registering a duplicate id or reporting an unregistered one prints a
 * DesignError line. Those cases run through RunInChild, which checks the child's standard output
 * and that it stopped by SIGABRT.
 */
#include <signal.h>

#include <string>

#include <gtest/gtest.h>

#include "datastruct/ErrorEngine.h"
#include "support/ChildProcess.h"
#include "support/UtilityTestSupport.h"

namespace {

// The messages have static lifetime, so the engines can keep their pointers for as long as any
// test runs.
char g_notFound[] = "not found";
char g_denied[] = "denied";
char g_busy[] = "busy";

TEST(ErrorEngine, TablesRegisterUpToTheFirstEntryWithIdZero)
{
	// The entry after the {0, nullptr} terminator is never registered: size is 3, and id 7 has no
	// message.
	TErrorType table[] = {{5, g_notFound}, {6, g_denied}, {9, g_busy}, {0, nullptr}, {7, g_busy}};
	CErrorEngine engine;
	engine.registerErrorType(table);
	EXPECT_EQ(engine.size(), 3u);
	EXPECT_STREQ(engine.getErrorMsg(6), "denied");
	EXPECT_EQ(engine.getErrorMsg(7), nullptr);

	// A table whose first id is 0 registers nothing, even with entries behind it.
	TErrorType empty[] = {{0, nullptr}, {5, g_notFound}};
	CErrorEngine none;
	none.registerErrorType(empty);
	EXPECT_EQ(none.size(), 0u);
}

TEST(ErrorEngine, LastErrorIsKeptUntilItIsTakenWithClear)
{
	CErrorEngine engine;
	int id = -1;
	char *message = nullptr;
	// Before any report, the id is 0 and the message is the default success text.
	engine.getLastErrorWithoutClear(&id, &message);
	EXPECT_EQ(id, 0);
	// The bytes of "VXR:" and the two characters meaning "correct", in UTF-8.
	EXPECT_EQ(std::string(message), "VXR:\xE6\xAD\xA3\xE7\xA1\xAE");

	engine.registerErrorType(5, g_notFound);
	engine.reportError(5);
	// Reading without clear twice returns the same error both times.
	for (int i = 0; i < 2; i++) {
		engine.getLastErrorWithoutClear(&id, &message);
		EXPECT_EQ(id, 5);
		EXPECT_STREQ(message, "not found");
	}
	// After getLastError the id is 0 again. The message is then the success text alone, without
	// the prefix a fresh engine shows.
	engine.getLastError(&id, &message);
	EXPECT_EQ(id, 5);
	EXPECT_STREQ(message, "not found");
	engine.getLastErrorWithoutClear(&id, &message);
	EXPECT_EQ(id, 0);
	EXPECT_EQ(std::string(message), "\xE6\xAD\xA3\xE7\xA1\xAE");
}

TEST(ErrorEngine, ReportingATextKeepsTheLastId)
{
	CErrorEngine engine;
	engine.registerErrorType(5, g_notFound);
	engine.reportError(5);
	// Reporting a text replaces only the message, and id 5 stays.
	engine.reportError("disk full");
	int id = 0;
	char *message = nullptr;
	engine.getLastErrorWithoutClear(&id, &message);
	EXPECT_EQ(id, 5);
	EXPECT_STREQ(message, "disk full");

	// Either out-pointer may be null, and the clear still happens.
	engine.getLastError(nullptr, nullptr);
	engine.getLastErrorWithoutClear(&id, nullptr);
	EXPECT_EQ(id, 0);
	engine.getLastErrorWithoutClear(nullptr, &message);
	EXPECT_EQ(std::string(message), "\xE6\xAD\xA3\xE7\xA1\xAE");
}

TEST(ErrorEngine, DuplicateOrUnknownIdsAreDesignErrors)
{
	// The lambdas capture nothing, so they convert to plain function pointers that RunInChild can
	// run in a separate process.
	const struct
	{
		void (*body)();
		const char *line;
	} cases[] = {
		{[] {
			 CErrorEngine engine;
			 engine.registerErrorType(5, g_notFound);
			 engine.registerErrorType(5, g_busy);
		 },
		 "DesignError:duplicate errorID definition:5 in line 28 of file "
		 "src/datastruct/ErrorEngine.cpp\n"},
		{[] {
			 CErrorEngine engine;
			 engine.registerErrorType(5, g_notFound);
			 engine.reportError(-12);
		 },
		 "DesignError:undefined error id -12 in line 54 of file src/datastruct/ErrorEngine.cpp\n"},
	};
	for (const auto &c : cases) {
		ChildResult r = RunInChild(c.body);
		EXPECT_EQ(Report(r.out), c.line);
		EXPECT_FALSE(r.exited);
		EXPECT_EQ(r.status, SIGABRT);
	}
}

} // namespace
