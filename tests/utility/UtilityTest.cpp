/*
 * Table-driven tests of the free helpers in Utility.h: trimming, number, date and time validation,
 * timestamp formats, the recovery argument, masked IPv4 comparison, and the scrambler
 * PWDEncode/PWDDecode. Each table pairs an input with its expected result and tags a failure with
 * the input in brackets, so leading and trailing spaces show. The scrambler tests cover round
 * trips over every printable character, a hand-computed encoding, malformed input, and the
 * single-character forms over a 62-symbol alphabet.
 */
#include <arpa/inet.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include <string>

#include <gtest/gtest.h>

#include "utility/Utility.h"

namespace {

TEST(Trim, RemovesTrailingSpacesOnly)
{
	const struct
	{
		const char *in;
		const char *out;
	} cases[] = {
		{"ab  ", "ab"}, {"  ab", "  ab"}, {"    ", ""}, {"", ""}, {"a\t ", "a\t"}, {"a b ", "a b"},
	};
	for (const auto &c : cases) {
		char buffer[16];
		// Each input fits the 16-byte buffer with its terminator, since trim edits in place.
		strcpy(buffer, c.in);
		// trim returns its argument and removes only trailing spaces: a tab before a final space
		// stays, and so do leading spaces.
		EXPECT_EQ(trim(buffer), buffer);
		EXPECT_STREQ(buffer, c.out) << "[" << c.in << "]";
	}
}

TEST(Trim, TrimStringRemovesSpacesOnBothSides)
{
	const struct
	{
		const char *in;
		const char *out;
	} cases[] = {{"  ab  ", "ab"}, {"a b", "a b"}, {"   ", ""}, {"", ""}, {"\tx ", "\tx"}};
	for (const auto &c : cases) {
		std::string text = c.in;
		// trimstring edits the string in place and returns a reference to it; spaces go at both
		// ends, but tabs stay.
		EXPECT_EQ(&trimstring(text), &text);
		EXPECT_EQ(text, c.out) << "[" << c.in << "]";
	}
}

TEST(Validity, Numbers)
{
	const struct
	{
		const char *text;
		bool valid;
	} cases[] = {
		{"-1.5", true}, {"+1", true},   {"1.", true},   {"12  ", true}, {".5", true},
		{"1.2.3", false}, {"-", false}, {"1-", false},  {" 1", false},  {"", false},
		{"   ", false}, {"1e5", false}, {"+-1", false}, {".", false},   {"12a", false},
	};
	// Accepted are an optional sign, digits with at most one point on either side, and trailing
	// spaces; refused are leading spaces, exponents, a lone sign or point, and empty or blank
	// text.
	for (const auto &c : cases)
		EXPECT_EQ(isValidNumber(c.text), c.valid) << "[" << c.text << "]";
	// Only the first 100 characters are looked at.
	EXPECT_TRUE(isValidNumber((std::string(100, '7') + "x").c_str()));
}

TEST(Validity, DatesNameRealDays)
{
	// Fixes the local zone to UTC so that any conversion through local time gives the same answer
	// on every machine.
	setenv("TZ", "UTC", 1);
	tzset();
	const struct
	{
		const char *text;
		bool valid;
	} cases[] = {
		{"20240229", true},  {"20230229", false}, {"20231301", false}, {"20231231", true},
		{"20230101 ", true}, {"2023011", false},  {"202301011", false}, {"2023-1-1", false},
		{" 20230101", false}, {"20230100", false}, {"20000229", true},   {"19000229", false},
	};
	// A date must be exactly eight digits naming a real day, with trailing spaces allowed; 2024
	// and 2000 have 29 February but 2023 and 1900 do not, so the century rule applies.
	for (const auto &c : cases)
		EXPECT_EQ(isValidDate(c.text), c.valid) << "[" << c.text << "]";
}

TEST(Validity, Times)
{
	const struct
	{
		const char *text;
		bool valid;
	} cases[] = {{"235959", true}, {"000000", true},  {"240000", false},  {"236000", false},
		     {"235960", false}, {"2359", false},  {"23595a", false},  {"2359590", false},
		     {"235959 ", false}};
	// A time is exactly six digits HHMMSS with hours below 24 and minutes and seconds below 60;
	// unlike a date, it may not have a trailing space.
	for (const auto &c : cases)
		EXPECT_EQ(isValidTime(c.text), c.valid) << "[" << c.text << "]";
}

TEST(TimeStamps, ShortAndLongFormsAreLocalDigits)
{
	std::string shortForm = getShortTime();
	std::string longForm = getLongTime();
	// The short form is 14 digits, date then time; the long form adds two more digits that are
	// checked only to be digits.
	ASSERT_EQ(shortForm.size(), 14u);
	ASSERT_EQ(longForm.size(), 16u);
	for (const std::string &s : {shortForm, longForm}) {
		EXPECT_TRUE(isValidDate(s.substr(0, 8).c_str())) << s;
		EXPECT_TRUE(isValidTime(s.substr(8, 6).c_str())) << s;
		EXPECT_EQ(s.find_first_not_of("0123456789"), std::string::npos) << s;
	}
}

TEST(Recovery, OnlyAsTheLastArgument)
{
	char prog[] = "prog";
	char recovery[] = "recovery";
	char x[] = "x";
	char *last[] = {prog, recovery};
	char *notLast[] = {prog, recovery, x};
	char *alone[] = {prog};
	// "recovery" counts only as the last of argc arguments; with argc 1 or 0 there is no argument
	// after the program to check.
	EXPECT_TRUE(isRecovery(2, last));
	EXPECT_FALSE(isRecovery(3, notLast));
	EXPECT_FALSE(isRecovery(1, alone));
	EXPECT_FALSE(isRecovery(0, alone));
}

TEST(IpMatch, MaskedAddressesCompare)
{
	const struct
	{
		const char *a;
		const char *b;
		const char *mask;
		bool match;
	} cases[] = {
		{"192.168.1.7", "192.168.1.200", "255.255.255.0", true},
		{"192.168.1.7", "192.168.1.200", "255.255.255.128", false},
		{"10.0.0.1", "10.0.0.1", "255.255.255.255", true},
		{"10.0.0.1", "11.0.0.1", "0.0.0.0", true},
		// A text that is not an address never matches, even another such text or the
		// broadcast address that the old parser turned every bad text into.
		{"bogus", "bogus", "0.0.0.0", false},
		{"bogus", "255.255.255.255", "255.255.255.255", false},
		{"10.0.0.256", "10.0.0.0", "255.0.0.0", false},
		{"10.1", "10.0.0.1", "255.0.0.0", false},
		{"10.0.0.1", "10.0.0.1", "mask", false},
		{"", "", "", false},
		{" 10.0.0.1", "10.0.0.1", "255.0.0.0", false},
	};
	// Each pair is compared under the mask. For example, 7 and 200 agree under .0, but under .128
	// the top bit of the last byte differs (7 < 128 <= 200).
	for (const auto &c : cases)
		EXPECT_EQ(CheckIpAddressMatch(c.a, c.b, c.mask), c.match)
			<< c.a << " " << c.b << " " << c.mask;
	// A null text never matches, even under the all-zero mask that otherwise lets any two
	// addresses match.
	EXPECT_FALSE(CheckIpAddressMatch(nullptr, "10.0.0.1", "0.0.0.0"));

	EXPECT_TRUE(CheckIpAddressMatch(0xC0A80107UL, 0xC0A801C8UL, 0xFFFFFF00UL));
	EXPECT_FALSE(CheckIpAddressMatch(0xC0A80107UL, 0xC0A801C8UL, 0xFFFFFF80UL));
}

std::string Encode(const std::string &plain)
{
	// Two output characters per input character plus a terminator; the string is then cut at the
	// first NUL that PWDEncode wrote.
	std::string text(2 * plain.size() + 1, '\0');
	EXPECT_TRUE(PWDEncode(plain.c_str(), &text[0])) << plain;
	text.resize(strlen(text.c_str()));
	return text;
}

TEST(Scrambler, EveryPrintableCharacterAtEveryPositionComesBack)
{
	std::string printable;
	// Codes 32 to 126 are the 95 printable ASCII characters.
	for (int c = 32; c < 127; c++)
		printable += static_cast<char>(c);
	// Each character at positions 1 to 95 and then past the 40-position cycle.
	std::string plain;
	for (int shift = 0; shift < 3; shift++)
		plain += printable.substr(shift) + printable.substr(0, shift);
	std::string text = Encode(plain);
	ASSERT_EQ(text.size(), 2 * plain.size());
	// The encoded text uses only the 62 digits and letters, two per plain character.
	EXPECT_EQ(text.find_first_not_of("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"),
		  std::string::npos);
	std::string back(plain.size() + 1, '\0');
	ASSERT_TRUE(PWDDecode(text.c_str(), &back[0]));
	EXPECT_EQ(back.c_str(), plain);
}

TEST(Scrambler, TextsDependOnPositionAndKeepTheirForm)
{
	// By hand: 'a' at position 1 is 95 * 1 + (65 + 7) mod 95 = 167 = 2 * 62 + 43, the
	// alphabet's characters 2 and 43.
	EXPECT_EQ(Encode("a"), "AQ");
	std::string twice = Encode("aa");
	EXPECT_EQ(twice.substr(0, 2), "AQ");
	// The second 'a' encodes differently because its position enters the value.
	EXPECT_NE(twice.substr(2, 2), "AQ");
	EXPECT_EQ(Encode(""), "");
}

TEST(Scrambler, MalformedInputIsRefused)
{
	char plain[16];
	EXPECT_FALSE(PWDDecode("AQA", plain)) << "odd length";
	EXPECT_FALSE(PWDDecode("A-", plain)) << "outside the alphabet";
	// "AQ" is valid at position 1 only.
	EXPECT_FALSE(PWDDecode("AQAQ", plain));
	// An empty text decodes successfully to an empty string.
	EXPECT_TRUE(PWDDecode("", plain));
	EXPECT_STREQ(plain, "");

	char text[16];
	// Only printable ASCII can be encoded, so a tab or the byte 0x80 makes PWDEncode fail.
	EXPECT_FALSE(PWDEncode("a\tb", text)) << "not printable";
	EXPECT_FALSE(PWDEncode("\x80", text));
}

TEST(Scrambler, OneCharacterFormsCoverTheAlphabet)
{
	std::string seen;
	for (int v = 0; v < 62; v++) {
		char c = 0;
		// The single-character overloads map each value from 0 to 61 to a distinct alphabet
		// character and back.
		ASSERT_TRUE(PWDEncode(static_cast<char>(v), &c));
		unsigned char back = 255;
		ASSERT_TRUE(PWDDecode(c, &back));
		EXPECT_EQ(back, v);
		EXPECT_EQ(seen.find(c), std::string::npos);
		seen += c;
	}
	char c = 0;
	// 62 and -1 fall outside the alphabet and are refused, as are characters not in it, including
	// NUL.
	EXPECT_FALSE(PWDEncode(static_cast<char>(62), &c));
	EXPECT_FALSE(PWDEncode(static_cast<char>(-1), &c));
	unsigned char v = 0;
	EXPECT_FALSE(PWDDecode('+', &v));
	EXPECT_FALSE(PWDDecode('\0', &v));
}

} // namespace
