// The transcription of the operation tables against the generator's input, row by row:
// two independent readings of the same tables, so a slip in one shows as a difference.
#include <stdint.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ftddata/FtdTotals.h"
#include "support/OperationRows.h"

namespace {

struct TDataLine
{
	int lineno;
	std::vector<std::string> words;
};

// The non-comment lines of the generator's operation table, split into words.
std::vector<TDataLine> GeneratorLines()
{
	std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/src/userapi/UserOperations.txt");
	std::vector<TDataLine> lines;
	std::string text;
	int lineno = 0;
	while (std::getline(in, text)) {
		lineno++;
		if (text.empty() || text[0] == '#')
			continue;
		std::istringstream words(text);
		TDataLine line{lineno, {}};
		for (std::string w; words >> w;)
			line.words.push_back(w);
		if (!line.words.empty())
			lines.push_back(line);
	}
	return lines;
}

uint32_t Tid(const std::string &hex)
{
	return static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
}

std::string Joined(const TOperationRow &row)
{
	std::string out;
	for (size_t i = 0; i < row.recordCount; i++)
		out += (out.empty() ? "" : ",") + std::string(row.records[i]);
	return out;
}

const char *ShapeWord(EShape shape)
{
	switch (shape) {
	case RESPONSE: return "response";
	case RETURN: return "return";
	case ERRRETURN: return "errreturn";
	case ERROR: return "error";
	case DEPTH: return "depth";
	case SILENT: return "nocallback";
	case BASE: return "base";
	}
	return "";
}

// The dispatcher's types by shape, as the generator counted them.
const size_t DISPATCHED = TOTAL_DISPATCH_RESPONSE + TOTAL_DISPATCH_RETURN + TOTAL_DISPATCH_ERRRETURN +
			  TOTAL_DISPATCH_ERROR + TOTAL_DISPATCH_NOCALLBACK + TOTAL_DISPATCH_DEPTH + TOTAL_DISPATCH_BASE;
const size_t OWN_ANSWERS = TOTAL_DISPATCH_BASE + TOTAL_DISPATCH_NOCALLBACK;

TEST(OperationTable, TranscriptionHasTheCountsOfTheTables)
{
	TRows<TOperationRow> ops = OperationRows();
	EXPECT_EQ(ops.size(), static_cast<size_t>(TOTAL_REQUESTS));
	size_t queries = 0, qryNamed = 0, unanswered = 0;
	std::set<std::string> names;
	std::set<uint32_t> tids, rspTids;
	for (const TOperationRow &row : ops) {
		names.insert(row.name);
		tids.insert(row.tid);
		queries += row.path == QUERY;
		qryNamed += std::string(row.name).compare(0, 6, "ReqQry") == 0;
		unanswered += !row.answered;
		if (row.answered) {
			rspTids.insert(row.rspTid);
			// Every callback is the operation's name with "Req" made "OnRsp".
			EXPECT_EQ(std::string(row.callback), "OnRsp" + std::string(row.name).substr(3)) << row.name;
		}
		// Exactly the ReqQry operations take the query path.
		EXPECT_EQ(row.path == QUERY, std::string(row.name).compare(0, 6, "ReqQry") == 0) << row.name;
	}
	EXPECT_EQ(names.size(), static_cast<size_t>(TOTAL_REQUESTS));
	EXPECT_EQ(tids.size(), static_cast<size_t>(TOTAL_REQUESTS));
	EXPECT_EQ(rspTids.size(), ops.size() - unanswered);
	EXPECT_EQ(queries, static_cast<size_t>(TOTAL_QUERIES));
	EXPECT_EQ(qryNamed, static_cast<size_t>(TOTAL_QUERIES));
	EXPECT_EQ(unanswered, 3u);
	// 8 + 15 of trading, 13 of the session group, 20 + 10 of the transfers; and six the
	// object takes apart itself.
	size_t ownAnswers = 0;
	for (const TAnswerRow &row : AnswerRows())
		ownAnswers += row.shape == BASE || row.shape == SILENT;
	EXPECT_EQ(AnswerRows().size() - ownAnswers, DISPATCHED - rspTids.size() - OWN_ANSWERS);
	EXPECT_EQ(ownAnswers, OWN_ANSWERS);
	// Every type the dispatcher knows, once: each answered request's response and each answer.
	std::set<uint32_t> dispatched(rspTids);
	for (const TAnswerRow &row : AnswerRows())
		dispatched.insert(row.tid);
	EXPECT_EQ(ops.size() - unanswered + AnswerRows().size(), DISPATCHED);
	EXPECT_EQ(dispatched.size(), DISPATCHED);
}

TEST(OperationTable, EveryRequestRowMatchesTheGeneratorsRow)
{
	std::map<std::string, TDataLine> generator;
	for (const TDataLine &line : GeneratorLines())
		if (line.words.size() == 7)
			generator[line.words[0]] = line;
	EXPECT_EQ(generator.size(), static_cast<size_t>(TOTAL_REQUESTS));
	for (const TOperationRow &row : OperationRows()) {
		SCOPED_TRACE(row.name);
		auto found = generator.find(row.name);
		ASSERT_NE(found, generator.end()) << "not in the generator's table";
		const std::vector<std::string> &w = found->second.words;
		SCOPED_TRACE("UserOperations.txt line " + std::to_string(found->second.lineno));
		EXPECT_EQ(Tid(w[1]), row.tid);
		EXPECT_EQ(w[2], Joined(row));
		EXPECT_EQ(w[3], row.path == QUERY ? "query" : "dialog");
		if (row.answered) {
			EXPECT_NE(w[4], "-");
			if (w[4] != "-") {
				EXPECT_EQ(Tid(w[4]), row.rspTid);
			}
			EXPECT_EQ(w[5], row.callback);
			EXPECT_EQ(w[6], row.delivered);
		} else {
			EXPECT_EQ(w[4], "-");
			EXPECT_EQ(w[5], "-");
			EXPECT_EQ(w[6], "-");
		}
		generator.erase(found);
	}
	for (const auto &left : generator)
		ADD_FAILURE() << "the generator has a request the tables lack: " << left.first;
}

TEST(OperationTable, EveryAnswerRowMatchesTheGeneratorsRow)
{
	std::map<std::string, TDataLine> generator;
	for (const TDataLine &line : GeneratorLines())
		if (line.words.size() == 4)
			generator[line.words[0]] = line;
	for (const TAnswerRow &row : AnswerRows()) {
		SCOPED_TRACE(row.callback);
		auto found = generator.find(row.callback);
		ASSERT_NE(found, generator.end()) << "not in the generator's table";
		const std::vector<std::string> &w = found->second.words;
		SCOPED_TRACE("UserOperations.txt line " + std::to_string(found->second.lineno));
		EXPECT_EQ(Tid(w[1]), row.tid);
		EXPECT_EQ(w[2], ShapeWord(row.shape));
		EXPECT_EQ(w[3], row.field != nullptr ? std::string(row.record) : std::string("-"));
		generator.erase(found);
	}
	for (const auto &left : generator)
		ADD_FAILURE() << "the generator has an answer the tables lack: " << left.first;
	// The object's own logic: the login, authentication and password answers, the
	// dissemination and partial depth packages, and the key verification.
	std::set<uint32_t> own;
	for (const TAnswerRow &row : AnswerRows())
		if (row.shape == BASE || row.shape == SILENT)
			own.insert(row.tid);
	EXPECT_EQ(own, (std::set<uint32_t>{0x3001, 0x300B, 0x3011, 0x3028, 0xF102, 0xF103}));
}

} // namespace
