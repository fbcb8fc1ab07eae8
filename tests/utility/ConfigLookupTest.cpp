/*
 * Checks GetConfigString and GetConfigInt, which open a key=value file by path on every call and
 * look up a single key. The fixture writes one shared file with a comment, a duplicate key, a line
 * without '=', blank and CR-only lines, a CR line end and a last line without a newline. Each test
 * reads that file either through Lookup or through a buffer it supplies. Failure cases run in a
 * child process, because a missing file, a nameless line before the key, or an absent key ends the
 * process with a RuntimeError line on stdout and SIGABRT.
 */
#include <signal.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/UtilityTestSupport.h"
#include "utility/ConfigLookup.h"

namespace {

class ConfigLookupTest : public ::testing::Test
{
protected:
	// Fills the buffer with 'X' so any byte the lookup leaves alone would show. Returning through
	// c_str() keeps only the text up to the first NUL, which is the value exactly as the lookup
	// terminated it.
	std::string Lookup(const char *name, int size = 64)
	{
		std::string value(size, 'X');
		GetConfigString(m_path.c_str(), name, &value[0], size);
		return value.c_str();
	}

	CTempDir m_dir;
	std::string m_path = m_dir.Write("app.cfg", "# comment=1\n"
						  "port=9000\n"
						  "name=a=b\n"
						  "spaced =x\n"
						  "\n"
						  "\r\n"
						  "bare\n"
						  "empty=\n"
						  "==lead=v\n"
						  "crlf=1\r\n"
						  "port=9001\n"
						  " #not a comment=yes\n"
						  "last=no line end");
};

TEST_F(ConfigLookupTest, FindsTheFirstLineWithTheExactKey)
{
	// Keys match exactly, trailing space included, so 'spaced ' finds x. The value is everything
	// after the first '=' ('name' gives a=b), and the trailing CR of 'crlf' is dropped. Leading
	// '=' signs before a key are passed over ('==lead=v' gives lead), a line without '=' reads as
	// empty, and the first 'port' wins over the later one.
	const struct
	{
		const char *name;
		const char *value;
	} cases[] = {
		{"port", "9000"},    {"name", "a=b"},     {"spaced ", "x"},
		{"bare", ""},        {"empty", ""},       {"lead", "v"},
		{"crlf", "1"},       {" #not a comment", "yes"}, {"last", "no line end"},
	};
	for (const auto &c : cases)
		EXPECT_EQ(Lookup(c.name), c.value) << c.name;
	// GetConfigInt converts the found text; 'a=b' is not a number and gives 0.
	EXPECT_EQ(GetConfigInt(m_path.c_str(), "port"), 9000);
	EXPECT_EQ(GetConfigInt(m_path.c_str(), "name"), 0);
}

TEST_F(ConfigLookupTest, ValueIsAlwaysTerminatedAndTheRestOfTheBufferCleared)
{
	char value[8];
	memset(value, 'X', sizeof(value));
	// With size 6, a=b takes three bytes and NULs fill the other three. Bytes 6 and 7 lie outside
	// the given size and keep their X.
	GetConfigString(m_path.c_str(), "name", value, 6);
	EXPECT_EQ(std::string(value, 8), std::string("a=b\0\0\0XX", 8));

	memset(value, 'X', sizeof(value));
	// Size 5 leaves room for four characters of 'no line end' plus the terminator.
	GetConfigString(m_path.c_str(), "last", value, 5);
	EXPECT_EQ(std::string(value, 8), std::string("no l\0XXX", 8)) << "cut to size - 1";

	memset(value, 'X', sizeof(value));
	GetConfigString(m_path.c_str(), "port", value, 4);
	EXPECT_EQ(std::string(value, 8), std::string("900\0XXXX", 8));

	memset(value, 'X', sizeof(value));
	// Size 0 writes nothing, not even a terminator.
	GetConfigString(m_path.c_str(), "port", value, 0);
	EXPECT_EQ(std::string(value, 8), "XXXXXXXX") << "no room at all";
}

TEST_F(ConfigLookupTest, LinesLongerThan127CharactersAreReadInPieces)
{
	// 'long=' plus 122 x is 127 characters, so the read splits there and 'tail=yes' is looked up
	// as a line of its own.
	std::string path = m_dir.Write("long.cfg", "long=" + std::string(122, 'x') + "tail=yes\n");
	char value[256];
	GetConfigString(path.c_str(), "long", value, sizeof(value));
	EXPECT_EQ(std::string(value), std::string(122, 'x'));
	GetConfigString(path.c_str(), "tail", value, sizeof(value));
	EXPECT_STREQ(value, "yes");
}

TEST_F(ConfigLookupTest, FailuresStopTheProcessWithARuntimeError)
{
	std::string missing = m_dir.Path() + "/missing.cfg";
	std::string bad = m_dir.Write("bad.cfg", "a=1\n===\nport=1\n");
	const struct
	{
		std::string file;
		const char *name;
		std::string line;
	} cases[] = {
		{missing, "port",
		 "RuntimeError:config file [" + missing + "] not found in line 18"},
		{bad, "port", "RuntimeError:error in config file:[" + bad + "]-[port] in line 39"},
		{m_path, "nokey",
		 "RuntimeError:can not get this config:[" + m_path + "]-[nokey] in line 60"},
		{m_path, "Port", "RuntimeError:can not get this config:[" + m_path + "]-[Port] in line 60"},
	};
	// Each case runs in a child because the lookup aborts. The expected stdout line names the file
	// and, where one was searched, the key. 'Port' failing shows that keys are case-sensitive.
	for (const auto &c : cases) {
		ChildResult r = RunInChild([&c] {
			char value[16];
			GetConfigString(c.file.c_str(), c.name, value, sizeof(value));
		});
		EXPECT_EQ(Report(r.out), c.line + " of file src/utility/ConfigLookup.cpp\n");
		EXPECT_FALSE(r.exited);
		EXPECT_EQ(r.status, SIGABRT);
	}
	// Keys before the bad line are still found.
	char value[16];
	// The search stops at the first match, so 'a' is found before the '===' line that makes the
	// 'port' lookup fail.
	GetConfigString(bad.c_str(), "a", value, sizeof(value));
	EXPECT_STREQ(value, "1");
}

} // namespace
