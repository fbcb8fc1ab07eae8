// The generator refuses an operation table that breaks one of its rules, unless the row is
// listed as an exception, and refuses an exception that no row needs. Each case edits one
// line of a copy of the committed data and runs tools/gen_userapi.py on it. An operation
// added to copies of the data by the README's recipe passes every generator.
#include <stdio.h>
#include <sys/wait.h>

#include <map>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "ftddata/FtdTotals.h"
#include "support/TempDir.h"

namespace {

// Every path below is built from this root; DATA ends in a slash so that a file name can be
// appended directly.
const std::string SOURCE = ORVEX_SOURCE_DIR;
const std::string DATA = SOURCE + "/src/userapi/";

// One refusal case: which of the two tables to edit, the prefix that finds the line, the line's
// new text, and a piece of text the generator's output must contain.
struct TEdit
{
	const char *file;      // "operations" or "exceptions"
	const char *line;      // the start of the line to change
	const char *replaced;  // its new text; empty removes the line
	const char *message;   // part of the generator's complaint
};

// Only a whole line can match: the prefix is tried at offset 0 and otherwise searched for after a
// newline. For example, text "a 1\nb 2\nc 3\n" with start "b " finds the newline at 3, and the
// result is "a 1\n" + replaced + "\n" + "c 3\n". An empty replacement drops the line together with
// its newline, and a prefix that matches no line returns the text unchanged.
std::string ReplaceLine(const std::string &text, const std::string &start, const std::string &replaced)
{
	size_t at = text.compare(0, start.size(), start) == 0 ? 0 : text.find("\n" + start);
	if (at == std::string::npos)
		return text;
	// The search stopped on the newline before the line; stepping past it keeps that newline.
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

// Reads the command's standard output to end of file, then keeps the exit code only for a normal
// exit. A killed command gives -1, and so does a failed popen, because -1 is not a normal exit
// status.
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
	// The static initializer runs once per process, so the probe costs one start. Trailing line
	// ends are stripped, and an empty answer falls back to plain "python3".
	static const std::string python = [] {
		std::string path = Run("python3 -c 'import sys; print(sys.executable)'").output;
		while (!path.empty() && (path.back() == '\n' || path.back() == '\r'))
			path.pop_back();
		return path.empty() ? std::string("python3") : path;
	}();
	return python;
}

// Only the two tables under test are written, to fixed names in the directory, so each case
// overwrites the one before it. Every other input comes unchanged from the source tree. Paths are
// single-quoted for the shell, and 2>&1 puts the generator's complaints into the captured output.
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
			      " --totals '" + SOURCE + "/src/ftddata/totals.txt'" +
			      " --include '" + dir.Prefix() + "include' 2>&1";
	return Run(command);
}

// The committed data, copied flat into a directory: every file the generators read.
const char *const DATA_FILES[] = {
	"src/ftddata/records.txt", "src/ftddata/packages.txt", "src/ftddata/totals.txt",
	"src/userapi/UserApiSlots.txt", "src/userapi/UserSpiSlots.txt", "src/userapi/UserOperations.txt",
	"src/userapi/UserOperationExceptions.txt", "src/userapi/OrvexFtdcUserApi.h.tmpl",
	"src/userapi/PublicHeaderCommon.txt", "src/traderapi/TraderApiSlots.txt",
	"src/traderapi/TraderSpiSlots.txt", "src/traderapi/OrvexFtdcTraderApi.h.tmpl",
	"src/mdapi/MdApiSlots.txt", "src/mdapi/MdSpiSlots.txt", "src/mdapi/OrvexFtdcMdApi.h.tmpl",
};

// A path with no slash gives npos from rfind, and npos + 1 wraps to 0, so the whole path is
// returned; "src/ftddata/records.txt" gives "records.txt".
std::string Base(const std::string &path)
{
	return path.substr(path.rfind('/') + 1);
}

// Adds to the named totals of the text ("<name> <count>" lines).
std::string AddToTotals(const std::string &text, const std::map<std::string, int> &added)
{
	// A line whose first word is a key gets its count rewritten, so "requests 5" with {"requests",
	// 1} becomes "requests 6". Any other line, comments included, is copied as it stands. Every
	// output line ends in a newline.
	std::istringstream in(text);
	std::string out;
	for (std::string line; std::getline(in, line);) {
		std::istringstream words(line);
		std::string name;
		int count = 0;
		words >> name >> count;
		auto found = added.find(name);
		if (found != added.end())
			line = name + " " + std::to_string(count + found->second);
		out += line + "\n";
	}
	return out;
}

// Runs the generators in the build's order on the copies; the first failure's output.
TRun GenerateAll(const CTempDir &dir)
{
	// Each of these prefixes opens a single quote that the file name after it closes. The commands
	// run in order and stop at the first nonzero status, because later generators read what
	// earlier ones wrote into include and out.
	const std::string d = "'" + dir.Prefix();
	const std::string tools = "'" + Python() + "' '" + SOURCE + "/tools/";
	const std::string common = " --records " + d + "records.txt' --totals " + d + "totals.txt'";
	const std::string userSlots = " --user-api-slots " + d + "UserApiSlots.txt' --user-spi-slots " + d + "UserSpiSlots.txt'";
	const std::string commands[] = {
		tools + "gen_ftddata.py'" + common + " --packages " + d + "packages.txt' --out " + d + "out' --include " + d + "include'",
		tools + "gen_userapi.py'" + common + " --packages " + d + "packages.txt' --api-slots " + d + "UserApiSlots.txt'" +
			" --spi-slots " + d + "UserSpiSlots.txt' --operations " + d + "UserOperations.txt'" +
			" --exceptions " + d + "UserOperationExceptions.txt' --template " + d + "OrvexFtdcUserApi.h.tmpl'" +
			" --common " + d + "PublicHeaderCommon.txt' --include " + d + "include' --out " + d + "out'",
		tools + "gen_facades.py' --facade trader" + common + userSlots + " --api-slots " + d + "TraderApiSlots.txt'" +
			" --spi-slots " + d + "TraderSpiSlots.txt' --template " + d + "OrvexFtdcTraderApi.h.tmpl'" +
			" --common " + d + "PublicHeaderCommon.txt' --include " + d + "include' --out " + d + "out'",
		tools + "gen_facades.py' --facade md" + common + userSlots + " --api-slots " + d + "MdApiSlots.txt'" +
			" --spi-slots " + d + "MdSpiSlots.txt' --template " + d + "OrvexFtdcMdApi.h.tmpl'" +
			" --common " + d + "PublicHeaderCommon.txt' --include " + d + "include' --out " + d + "out'",
	};
	for (const std::string &command : commands) {
		TRun run = Run(command + " 2>&1");
		if (run.status != 0)
			return run;
	}
	return TRun{0, ""};
}

// A dialog operation of the trading facade that no table has, its record already in the
// dictionary, added as the README says: lines appended to the data files, and the totals
// marked "+" for it.
const std::pair<const char *, const char *> RECIPE_LINES[] = {
	{"packages.txt", "0x1F000 ReqDepartmentUser: DepartmentUser\n"
			 "0x1F001 RspDepartmentUser: DepartmentUser, RspInfo\n"},
	{"UserOperations.txt", "ReqDepartmentUser 0x1F000 DepartmentUser dialog 0x1F001 OnRspDepartmentUser DepartmentUser\n"},
	{"UserApiSlots.txt", "ReqDepartmentUser DepartmentUser\n"},
	{"UserSpiSlots.txt", "OnRspDepartmentUser DepartmentUser\n"},
	{"TraderApiSlots.txt", "ReqDepartmentUser\n"},
	{"TraderSpiSlots.txt", "OnRspDepartmentUser\n"},
};
// These are the increments made to totals.txt for the recipe's lines. The last test leaves two of
// them out to see the generator name those totals.
const std::map<std::string, int> RECIPE_TOTALS = {
	{"packages", 2}, {"package-tids", 2}, {"request-packages", 1}, {"response-packages", 1},
	{"requests-answered-next", 1}, {"packages-of-one-record", 1}, {"packages-of-two-records", 1},
	{"packages-with-rspinfo", 1}, {"field-uses-once", 3}, {"user-api-slots", 1}, {"user-spi-slots", 1},
	{"callbacks-response", 1}, {"requests", 1}, {"dispatch-response", 1}, {"trader-api-slots", 1},
	{"trader-api-forwards", 1}, {"trader-spi-slots", 1},
};

// The number of the line that starts with the total's name, as text.
std::string LineOf(const std::string &totals, const std::string &name)
{
	// The match needs the name followed by a space, so "packages" does not match "package-tids" or
	// "packages-of-one-record". Line numbers count from 1, and "(none)" comes back if no line
	// matches.
	std::istringstream in(totals);
	int lineno = 0;
	for (std::string line; std::getline(in, line);) {
		lineno++;
		if (line.compare(0, name.size() + 1, name + " ") == 0)
			return std::to_string(lineno);
	}
	return "(none)";
}

// The files are flattened by base name, which works because every name in DATA_FILES differs. The
// recipe lines are appended to the file of the same base name, and the totals file is rewritten
// with the given increments.
void CopyDataWithTheRecipe(const CTempDir &dir, const std::map<std::string, int> &totals)
{
	for (const char *file : DATA_FILES) {
		std::string text = ReadFileBytes(SOURCE + "/" + file);
		for (const auto &lines : RECIPE_LINES)
			if (Base(file) == lines.first)
				text += lines.second;
		if (Base(file) == "totals.txt")
			text = AddToTotals(text, totals);
		WriteFileBytes(dir.Prefix() + Base(file), text);
	}
}

} // namespace

// The unedited tables must pass first, so that each later refusal can only come from its one edit.
TEST(PackerTableRules, GeneratorRefusesEachUnlistedDepartureAndEachStaleException)
{
	const std::string operations = ReadFileBytes(DATA + "UserOperations.txt");
	const std::string exceptions = ReadFileBytes(DATA + "UserOperationExceptions.txt");
	CTempDir dir;
	TRun good = Generate(dir, operations, exceptions);
	ASSERT_EQ(good.status, 0) << good.output;

	// The trailing space in the operation prefixes keeps a name from also matching a longer name
	// that starts with it. The last case keeps a needed exception and adds one that no row
	// requires.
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
		// Each case edits exactly one of the two texts and passes the other through unchanged.
		const bool onOperations = std::string(edit.file) == "operations";
		std::string ops = onOperations ? ReplaceLine(operations, edit.line, edit.replaced) : operations;
		std::string exc = onOperations ? exceptions : ReplaceLine(exceptions, edit.line, edit.replaced);
		// If the prefix found no line, the texts are unchanged; this stops the case rather than
		// running the generator on the committed data.
		ASSERT_NE(ops + exc, operations + exceptions);
		TRun run = Generate(dir, ops, exc);
		EXPECT_NE(run.status, 0);
		// The message is found as a substring, so the generator may add file or line context
		// around it.
		EXPECT_NE(run.output.find(edit.message), std::string::npos) << run.output;
	}
}

// The whole build chain must accept the recipe, and the trader facade header must then declare the
// new request.
TEST(OperationRecipe, AnOperationAddedByTheRecipePassesEveryGenerator)
{
	CTempDir dir;
	CopyDataWithTheRecipe(dir, RECIPE_TOTALS);
	TRun run = GenerateAll(dir);
	EXPECT_EQ(run.status, 0) << run.output;
	EXPECT_NE(ReadFileBytes(dir.Prefix() + "include/OrvexFtdcTraderApi.h").find("int ReqDepartmentUser("), std::string::npos);
}

// Each total left as it was is named with its line and the count the data has.
TEST(OperationRecipe, TotalsLeftUnchangedAreEachNamedWithTheirLine)
{
	CTempDir dir;
	std::map<std::string, int> missed = RECIPE_TOTALS;
	// Two totals keep their committed counts while the data grows, so the chain must fail.
	missed.erase("packages");
	missed.erase("field-uses-once");
	CopyDataWithTheRecipe(dir, missed);
	TRun run = GenerateAll(dir);
	EXPECT_NE(run.status, 0);
	const std::string totals = ReadFileBytes(dir.Prefix() + "totals.txt");
	const std::string at = dir.Prefix() + "totals.txt:";
	// The expected count is the committed total plus the recipe's increment of 2; the complaint
	// must give the file, the line of the total, the count the data has and the value to write.
	const std::string packages = std::to_string(TOTAL_PACKAGES + RECIPE_TOTALS.at("packages"));
	EXPECT_NE(run.output.find(at + LineOf(totals, "packages") + ": packages: the data has " + packages +
				  " packages; make this " + packages),
		  std::string::npos)
		<< run.output;
	const std::string once = std::to_string(TOTAL_FIELD_USES_ONCE + RECIPE_TOTALS.at("field-uses-once"));
	EXPECT_NE(run.output.find(at + LineOf(totals, "field-uses-once") + ": field-uses-once: the data has " + once),
		  std::string::npos)
		<< run.output;
	// package-tids was raised correctly, so no complaint may name it.
	EXPECT_EQ(run.output.find("package-tids"), std::string::npos) << run.output;
}
