/*
 * Tests convertPath, which turns '\\', '$' and '/' all into '/' and keeps at most 200 characters.
 * It also tests mfopen, which opens through that conversion but returns null with ENAMETOOLONG for
 * a path over 200 characters instead of cutting it. Paths are built inside a temporary directory,
 * which SetUp gives a 'sub' folder.
 */
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "support/TempDir.h"
#include "utility/FileUtil.h"

namespace {

TEST(ConvertPath, TurnsBackslashSlashAndDollarIntoSlash)
{
	struct
	{
		const char *in;
		const char *out;
	} cases[] = {
		{"a\\b$c/d", "a/b/c/d"},
		{"$flow\\\\x", "/flow//x"},
		{"plain.con", "plain.con"},
		{"", ""},
	};
	for (const auto &c : cases) {
		char out[MAX_PATH_LENGTH + 1];
		convertPath(out, c.in);
		EXPECT_STREQ(out, c.out) << c.in;
	}
}

TEST(ConvertPath, CutsAfter200Characters)
{
	std::string exact(200, 'a');
	std::string longer(201, 'b');
	char out[MAX_PATH_LENGTH + 1];
	convertPath(out, exact.c_str());
	EXPECT_EQ(std::string(out), exact);
	convertPath(out, longer.c_str());
	EXPECT_EQ(std::string(out), std::string(200, 'b'));
}

class MfopenTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		mkdir((m_dir.Path() + "/sub").c_str(), 0700);
	}
	CTempDir m_dir;
};

TEST_F(MfopenTest, OpensPathWrittenWithBackslashAndDollar)
{
	// The backslash and the dollar both become '/', so the file lands at sub/file.con.
	FILE *f = mfopen((m_dir.Path() + "\\sub$file.con").c_str(), "w");
	ASSERT_NE(f, nullptr);
	fclose(f);
	EXPECT_EQ(access((m_dir.Path() + "/sub/file.con").c_str(), F_OK), 0);
}

TEST_F(MfopenTest, RefusesPathLongerThan200InsteadOfCuttingIt)
{
	std::string base = m_dir.Path() + "/";
	// Padding with x makes the whole path exactly 200 characters, which is accepted; one character
	// more is refused.
	std::string at200 = base + std::string(200 - base.size(), 'x');
	std::string at201 = at200 + "y";
	FILE *f = mfopen(at200.c_str(), "w");
	ASSERT_NE(f, nullptr);
	fclose(f);

	errno = 0;
	EXPECT_EQ(mfopen(at201.c_str(), "w"), nullptr);
	EXPECT_EQ(errno, ENAMETOOLONG);
}

TEST_F(MfopenTest, EmptyPathGivesNullStream)
{
	EXPECT_EQ(mfopen("", "r"), nullptr);
}

} // namespace
