/*
 * Parses single lines with CCSVParser and compares every token and the status after it against
 * tables. Status 0 means more of the line follows, 1 that it has ended, and a null token with 2 or
 * 3 marks a malformed field. The tables cover separators, quotes, doubled quotes, line ends, the
 * token length limit, a changed separator, and the lower-level MakeWord.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "utility/CSVParser.h"

namespace {

// One call's outcome, compared whole so a failure prints every step.
struct Step
{
	bool token; // false: null returned
	std::string text;
	int status;
	bool operator==(const Step &o) const
	{
		return token == o.token && text == o.text && status == o.status;
	}
};

std::ostream &operator<<(std::ostream &os, const Step &s)
{
	return os << (s.token ? "[" + s.text + "]" : std::string("null")) << "/" << s.status;
}

Step T(const std::string &text, int status) { return {true, text, status}; }
Step Null(int status) { return {false, "", status}; }

// Tokens until the line has ended or a malformed token; at most 10.
std::vector<Step> Tokens(CCSVParser &parser)
{
	std::vector<Step> steps;
	for (int i = 0; i < 10; i++) {
		const char *token = parser.GetNextToken();
		steps.push_back(token != nullptr ? T(token, parser.GetStatus()) : Null(parser.GetStatus()));
		// Any status other than 0 ends the line, so reading stops there.
		if (token == nullptr || parser.GetStatus() != CCSVParser::CSV_TOKEN)
			break;
	}
	return steps;
}

TEST(CSVParser, SplitsLinesIntoTokensAndStatuses)
{
	// Quoted fields keep separators and turn doubled quotes into one; a quote inside an unquoted
	// field stays text; spaces are kept; CR LF or LF ends the line; an unclosed quote gives 2 and
	// text after a closing quote gives 3.
	const struct
	{
		const char *line;
		std::vector<Step> steps;
	} cases[] = {
		{"a,,b", {T("a", 0), T("", 0), T("b", 1)}},
		{"a,", {T("a", 0), T("", 1)}},
		{"", {T("", 1)}},
		{"\"x,y\",z", {T("x,y", 0), T("z", 1)}},
		{"\"say \"\"hi\"\"\",2", {T("say \"hi\"", 0), T("2", 1)}},
		{"\"\",\"\"\"\"", {T("", 0), T("\"", 1)}},
		{"ab\"c,d", {T("ab\"c", 0), T("d", 1)}},
		{"a,b\r\n", {T("a", 0), T("b", 1)}},
		{"a,b\nc,d", {T("a", 0), T("b", 1)}},
		{"\"open,x", {Null(2)}},
		{"\"closed\"x,y", {Null(3)}},
		{"a,\"b\" ,c", {T("a", 0), Null(3)}},
		{" a , b", {T(" a ", 0), T(" b", 1)}},
	};
	for (const auto &c : cases) {
		CCSVParser parser(c.line);
		EXPECT_EQ(Tokens(parser), c.steps) << c.line;
	}
}

TEST(CSVParser, TokensUpTo8192CharactersAreWhole)
{
	// A token of exactly CSV_MAX_TOKEN_LENGTH characters passes; one more, quoted or not, closed
	// or not, gives null with status 3.
	const std::string fits(CSV_MAX_TOKEN_LENGTH, 'f');
	const std::string over(CSV_MAX_TOKEN_LENGTH + 1, 'o');
	const struct
	{
		std::string line;
		std::vector<Step> steps;
	} cases[] = {
		{fits + ",x", {T(fits, 0), T("x", 1)}},
		{fits, {T(fits, 1)}},
		{over + ",x", {Null(3)}},
		{"\"" + fits + "\",x", {T(fits, 0), T("x", 1)}},
		{"\"" + over + "\",x", {Null(3)}},
		{"\"" + over, {Null(3)}},
	};
	for (const auto &c : cases) {
		CCSVParser parser(c.line.c_str());
		EXPECT_EQ(Tokens(parser), c.steps) << c.line.size();
	}
}

TEST(CSVParser, AfterTheLineEndsTokensStayEmptyWithStatusOne)
{
	CCSVParser parser("a");
	EXPECT_STREQ(parser.GetNextToken(), "a");
	for (int i = 0; i < 3; i++) {
		// Past the end every call returns an empty token with status 1; a parser built without a
		// line starts in that state.
		EXPECT_STREQ(parser.GetNextToken(), "");
		EXPECT_EQ(parser.GetStatus(), CCSVParser::CSV_END_OF_LINE);
	}
	CCSVParser none;
	EXPECT_EQ(none.GetStatus(), CCSVParser::CSV_END_OF_LINE);
	EXPECT_STREQ(none.GetNextToken(), "");
	EXPECT_EQ(none.GetStatus(), CCSVParser::CSV_END_OF_LINE);
}

TEST(CSVParser, SeparatorSurvivesANewLine)
{
	CCSVParser parser;
	// The separator is set once and kept across Parse calls; a null line reads as one empty token
	// ending the line.
	parser.SetSeparator(';');
	parser.Parse("a;b,c");
	EXPECT_EQ(Tokens(parser), std::vector<Step>({T("a", 0), T("b,c", 1)}));
	parser.Parse("\"x;y\";z");
	EXPECT_EQ(Tokens(parser), std::vector<Step>({T("x;y", 0), T("z", 1)}));
	parser.Parse(nullptr);
	EXPECT_EQ(Tokens(parser), std::vector<Step>({T("", 1)}));
}

TEST(CSVParser, MakeWordStopsAtDelimitersAndReturnsTheLength)
{
	// MakeWord returns the length of the run before a delimiter; NextChar steps over the '|', and
	// at the end of input the length is 0.
	CCSVParser parser("ab|cd");
	EXPECT_EQ(parser.MakeWord("|"), 2);
	parser.NextChar();
	EXPECT_EQ(parser.MakeWord("|"), 2);
	EXPECT_EQ(parser.MakeWord("|"), 0);
}

} // namespace
