// The generator refuses an operation table that breaks one of its rules, unless the row is
// listed as an exception, and refuses an exception that no row needs. Each case edits one
// line of a copy of the committed data and runs tools/gen_userapi.py on it.
#include <stdio.h>
#include <sys/wait.h>

#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.h"

namespace {

const std::string SOURCE = ORVEX_SOURCE_DIR;
const std::string DATA = SOURCE + "/src/userapi/";

struct TEdit
{
	const char *file;      // "operations" or "exceptions"
	const char *line;      // the start of the line to change
	const char *replaced;  // its new text; empty removes the line
	const char *message;   // part of the generator's complaint
};

std::string ReplaceLine(const std::string &text, const std::string &start, const std::string &replaced)
{
	size_t at = text.compare(0, start.size(), start) == 0 ? 0 : text.find("\n" + start);
	if (at == std::string::npos)
		return text;
	if (at != 0)
		at++;
	size_t end = text.find('\n', at);
	return text.substr(0, at) + replaced + (replaced.empty() ? "" : "\n") + text.substr(end + 1);
}

struct TRun
{
	int status;
	std::string output;
};

TRun Run(const std::string &command)
{
	TRun run;
	FILE *pipe = popen(command.c_str(), "r");
	char buffer[512];
	size_t n;
	while (pipe != nullptr && (n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
		run.output.append(buffer, n);
	int status = pipe != nullptr ? pclose(pipe) : -1;
	run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
	return run;
}

// The interpreter itself: a version manager's wrapper can take seconds per start.
const std::string &Python()
{
	static const std::string python = [] {
		std::string path = Run("python3 -c 'import sys; print(sys.executable)'").output;
		while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
			path.pop_back();
		return path.empty() ? std::string("python3") : path;
	}();
	return python;
}

TRun Generate(const CTempDir &dir, const std::string &operations, const std::string &exceptions)
{
	WriteFileBytes(dir.Prefix() + "ops.txt", operations);
	WriteFileBytes(dir.Prefix() + "exceptions.txt", exceptions);
	std::string command = "'" + Python() + "' '" + SOURCE + "/tools/gen_userapi.py'" +
			      " --records '" + SOURCE + "/src/ftddata/records.txt'" +
			      " --packages '" + SOURCE + "/src/ftddata/packages.txt'" +
			      " --api-slots '" + DATA + "UserApiSlots.txt'" +
			      " --spi-slots '" + DATA + "UserSpiSlots.txt'" +
			      " --operations '" + dir.Prefix() + "ops.txt'" +
			      " --exceptions '" + dir.Prefix() + "exceptions.txt'" +
			      " --include '" + dir.Prefix() + "include' 2>&1";
	return Run(command);
}

} // namespace

TEST(PackerTableRules, GeneratorRefusesEachUnlistedDepartureAndEachStaleException)
{
	const std::string operations = ReadFileBytes(DATA + "UserOperations.txt");
	const std::string exceptions = ReadFileBytes(DATA + "UserOperationExceptions.txt");
	CTempDir dir;
	TRun good = Generate(dir, operations, exceptions);
	ASSERT_EQ(good.status, 0) << good.output;

	const TEdit edits[] = {
		// Rules without exceptions.
		{"operations", "ReqOrderInsert ", "ReqOrderInsert 0x4008 InputOrder dialog 0x4001 OnRspOrderInsert InputOrder",
		 "ReqOrderInsert is 0x4000 in the catalogue, not 0x4008"},
		{"operations", "ReqOrderInsert ", "ReqOrderInsert 0x4000 InputOrderAction dialog 0x4001 OnRspOrderInsert InputOrder",
		 "ReqOrderInsert carries ['InputOrder'] in the catalogue"},
		{"operations", "ReqQryOrder ", "ReqQryOrder 0x8000 QryOrder dialog 0x8001 OnRspQryOrder Order",
		 "exactly the ReqQry operations take the query path"},
		{"operations", "ReqQryOrder ", "ReqQryOrder 0x8000 QryOrder query 0x8001 OnRspQryOrder Trade",
		 "RspQryOrder delivers ['Order'] in the catalogue"},
		{"operations", "OnRtnOpenAccountByBank ", "",
		 "the answers are not the catalogue's Rsp, Rtn, ErrRtn and Intl packages: missing ['0x18038']"},
		{"operations", "OnRtnTrade ", "OnRtnTrade 0xF002 errreturn Trade", "shape errreturn does not fit RtnTrade"},
		// Each kind of exception, once unlisted.
		{"exceptions", "response-tid ReqQryErrOrder", "", "list \"response-tid ReqQryErrOrder\""},
		{"exceptions", "no-response ReqUserLoginWithOTP", "", "list \"no-response ReqUserLoginWithOTP\""},
		{"exceptions", "uneven-tid ReqDelInvestor", "", "list \"uneven-tid ReqDelInvestor\""},
		{"exceptions", "shared-tid 0x8108", "shared-tid 0x8108 ReqQryTradingNotice", "0x8108 goes to RspQryParkedOrderAction"},
		{"exceptions", "dialog-query ReqHisQryOrder", "", "list \"dialog-query ReqHisQryOrder\""},
		{"exceptions", "record ReqForceUserExit", "", "list \"record ReqForceUserExit\""},
		{"exceptions", "record OnRtnTradingNotice", "", "list \"record OnRtnTradingNotice\""},
		{"exceptions", "two-fields ReqTransferQryDetail", "", "list \"two-fields ReqTransferQryDetail\""},
		// An exception that no row needs.
		{"exceptions", "two-fields ReqTransferQryDetail", "two-fields ReqTransferQryDetail\nrecord ReqOrderInsert",
		 "record ReqOrderInsert is listed as an exception but follows the rule"},
	};
	for (const TEdit &edit : edits) {
		SCOPED_TRACE(std::string(edit.line) + " -> " + edit.replaced);
		const bool onOperations = std::string(edit.file) == "operations";
		std::string ops = onOperations ? ReplaceLine(operations, edit.line, edit.replaced) : operations;
		std::string exc = onOperations ? exceptions : ReplaceLine(exceptions, edit.line, edit.replaced);
		ASSERT_NE(ops + exc, operations + exceptions);
		TRun run = Generate(dir, ops, exc);
		EXPECT_NE(run.status, 0);
		EXPECT_NE(run.output.find(edit.message), std::string::npos) << run.output;
	}
}
