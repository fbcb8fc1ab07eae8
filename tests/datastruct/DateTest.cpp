/*
 * Tests CDate's conversion between YYYYMMDD text and day numbers, where 1980-01-01 is day 1. It
 * also covers CDate's validity, leap-year, month-length and weekday helpers and its arithmetic
 * operators, and CTime's conversion between HH:MM:SS text and seconds of the day. DaysFromCivil is
 * an independent calendar formula. It checks that each day number from 1 to 65535 formats, parses
 * back and lands on the right calendar day. Texts returned as char pointers are compared by
 * content. LongToTime gives null at 86400.
 */
#include <gtest/gtest.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "datastruct/Date.h"
#include "datastruct/Time.h"

namespace {

// Days since 1970-01-01 of a Gregorian date, by the well-known era formula; an independent
// check of the calendar walk.
long DaysFromCivil(long y, unsigned m, unsigned d)
{
	// Moves January and February into the previous year, so the year starts in March and a leap
	// day falls at its end. For 2000-02-29, y becomes 1999 and doy becomes 365.
	y -= m <= 2;
	// Rounds the era down for negative years as well: y = -1 gives -400 / 400 = -1, not 0.
	long era = (y >= 0 ? y : y - 399) / 400;
	unsigned yoe = static_cast<unsigned>(y - era * 400);
	// (153 * mp + 2) / 5 counts the days before month mp of a March-based year. For April, mp = 1,
	// so the result is 155 / 5 = 31.
	unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
	unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
	// Example: 1970-01-01 yields 0, and 1980-01-01 yields 3652, since the ten years hold two leap
	// days.
	return era * 146097 + static_cast<long>(doe) - 719468;
}

TEST(Date, DayNumbersOfKnownDates)
{
	// 2000-01-01 is 7306: the years 1980 to 1999 give 20 × 365 + 5 leap days = 7305, plus 1.
	// 2000-03-01 adds 31 + 29 to reach 7366. 2000-02-30 is also 7366, since February's day 1 is
	// 7337.
	struct { const char *text; unsigned days; } cases[] = {
		{"19800101", 1},     {"19801231", 366},   {"19810101", 367},
		{"20000101", 7306},  {"20000301", 7366},  {"20180101", 13881},
		{"21590605", 65535}, {"19791231", 365},   // years before 1980 add nothing
		{"20000230", 7366},  // counts on into March
	};
	for (auto &c : cases) {
		EXPECT_EQ(CDate::DateToLong(c.text), c.days) << c.text;
	}
	// 2100 is no leap year, so February 28 is followed directly by March 1.
	EXPECT_EQ(CDate::DateToLong("21000301"), CDate::DateToLong("21000228") + 1);
}

TEST(Date, TextsOfKnownDayNumbers)
{
	// Day 0 formats as one day before day 1, with a day field of 00 rather than borrowing into
	// 1979.
	struct { unsigned days; const char *text; } cases[] = {
		{1, "19800101"}, {366, "19801231"}, {367, "19810101"}, {7306, "20000101"},
		{7366, "20000301"}, {13881, "20180101"}, {65535, "21590605"}, {0, "19800100"},
	};
	for (auto &c : cases) {
		EXPECT_STREQ(CDate::LongToDate(c.days), c.text) << c.days;
	}
}

TEST(Date, EveryPhaseDayRoundTripsAndMatchesTheCalendar)
{
	// base is 3651, the 1970-based count of 1979-12-31, so day 1 maps to 1980-01-01.
	long base = DaysFromCivil(1980, 1, 1) - 1;
	for (unsigned days = 1; days <= 65535; days++) {
		std::string text = CDate::LongToDate(days);
		// Every day up to 65535 keeps a four-digit year, so the text is always exactly 8
		// characters.
		ASSERT_EQ(text.size(), 8u);
		ASSERT_EQ(CDate::DateToLong(text.c_str()), days) << text;
		ASSERT_TRUE(CDate::IsValid(text.c_str())) << text;
		long y = 0;
		unsigned m = 0, d = 0;
		// The widths split the unseparated text into year, month and day.
		ASSERT_EQ(sscanf(text.c_str(), "%4ld%2u%2u", &y, &m, &d), 3);
		ASSERT_EQ(DaysFromCivil(y, m, d) - base, static_cast<long>(days)) << text;
	}
}

// A valid text needs exactly 8 characters, a real calendar day and a year of 1980 or later. 2100
// is not a leap year, so its February 29 fails.
TEST(Date, Validity)
{
	EXPECT_TRUE(CDate::IsValid("20000229"));
	EXPECT_FALSE(CDate::IsValid("20000230"));
	EXPECT_FALSE(CDate::IsValid("2000229"));
	EXPECT_FALSE(CDate::IsValid("21000229"));
	EXPECT_FALSE(CDate::IsValid("19791231"));
	EXPECT_FALSE(CDate::IsValid("19800100")); // day 0 is no date
	EXPECT_FALSE(CDate::IsValid(""));
}

TEST(Date, LeapYearsAndMonthLengths)
{
	EXPECT_TRUE(CDate::IsLeapYear(2000));
	EXPECT_FALSE(CDate::IsLeapYear(2100));
	EXPECT_TRUE(CDate::IsLeapYear(2024));
	EXPECT_FALSE(CDate::IsLeapYear(2023));
	int days2024[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
	for (int m = 1; m <= 12; m++)
		EXPECT_EQ(CDate::GetDays(2024, m), days2024[m - 1]);
	EXPECT_EQ(CDate::GetDays(2023, 2), 28);
	// A month outside 1 to 12 yields 0 days rather than failing.
	EXPECT_EQ(CDate::GetDays(2023, 0), 0);
	EXPECT_EQ(CDate::GetDays(2023, 13), 0);
}

TEST(Date, WeekDays)
{
	// Weekdays run from 0 for Sunday to 6 for Saturday.
	EXPECT_EQ(CDate::GetWeekDay("19800101"), 2); // Tuesday
	EXPECT_EQ(CDate::GetWeekDay("20000101"), 6); // Saturday
	EXPECT_EQ(CDate::GetWeekDay("20180101"), 1); // Monday
	EXPECT_EQ(CDate("20180107").WeekDay(), 0);  // Sunday
}

TEST(Date, ObjectsAndArithmetic)
{
	// The object keeps the date after the overflowing day is carried into March.
	CDate d("20000230");
	EXPECT_STREQ(d.ToString(), "20000301");
	EXPECT_EQ(d.Year(), 2000);
	EXPECT_EQ(d.Month(), 3);
	EXPECT_EQ(d.Day(), 1);
	EXPECT_EQ(d.ToLong(), 7366u);
	EXPECT_TRUE(d == "20000301");
	EXPECT_TRUE(d == CDate(7366u));
	// Subtracting a date text gives the signed day difference: 7366 - 7306 = 60.
	EXPECT_EQ(d - "20000101", 60);
	EXPECT_STREQ((d - 1u).ToString(), "20000229");
	// The leap day of 2000 lies before this March, so 365 days reach 2001-03-01.
	EXPECT_STREQ((d + 365u).ToString(), "20010301");
	d++;
	EXPECT_STREQ(d.ToString(), "20000302");
	d--;
	d--;
	EXPECT_STREQ(d.ToString(), "20000229");
	// From 2000-02-29, one day reaches 2000-03-01 and 365 more reach 2001-03-01.
	d += 366u;
	EXPECT_STREQ(d.ToString(), "20010301");
	d -= 366u;
	EXPECT_STREQ(d.ToString(), "20000229");
}

TEST(Date, HugeDayNumberStaysInsideTheResultBuffer)
{
	EXPECT_EQ(strlen(CDate::LongToDate(0xFFFFFFFFu)), 8u);
	EXPECT_EQ(strlen(CDate(0xFFFFFFFFu).ToString()), 8u);
}

TEST(Time, TextsToSeconds)
{
	// Seconds up to 61 are accepted, so 23:59:61 is 86401, past the day's last second. Hours must
	// be below 24 and minutes below 60, with exactly two digits each and colons between. An empty
	// text is valid and counts as 0. Example: 09:30:15 = 9 × 3600 + 30 × 60 + 15 = 34215.
	struct { const char *text; unsigned seconds; } cases[] = {
		{"", 0}, {"00:00:00", 0}, {"09:30:15", 34215}, {"23:59:59", 86399},
		{"23:59:61", 86401}, {"24:00:00", CTime::INVALID}, {"9:00:00", CTime::INVALID},
		{"12:60:00", CTime::INVALID}, {"12:00:62", CTime::INVALID}, {"12-00-00", CTime::INVALID},
		{"12:00:000", CTime::INVALID},
	};
	for (auto &c : cases) {
		EXPECT_EQ(CTime::TimeToLong(c.text), c.seconds) << c.text;
		EXPECT_EQ(CTime::IsValid(c.text), c.seconds != CTime::INVALID) << c.text;
	}
}

TEST(Time, SecondsToTexts)
{
	EXPECT_STREQ(CTime::LongToTime(0), "00:00:00");
	EXPECT_STREQ(CTime::LongToTime(34215), "09:30:15");
	EXPECT_STREQ(CTime::LongToTime(86399), "23:59:59");
	// 86400, one past the day's last second, gives null rather than text.
	EXPECT_EQ(CTime::LongToTime(86400), nullptr);
}

TEST(Time, ObjectsAndArithmetic)
{
	CTime ten(10u);
	// Subtraction wraps across midnight: 10 - 20 seconds becomes 86400 - 10 = 86390.
	CTime earlier = ten - 20u;
	EXPECT_EQ(earlier.ToLong(), 86390u);
	EXPECT_EQ(ten.ToLong(), 10u);
	EXPECT_EQ((earlier + 20u).ToLong(), 10u);
	// Subtracting two times gives the plain difference of their seconds, 86390 - 10, with no wrap.
	EXPECT_EQ(earlier - ten, 86380);

	CTime t("13:45:30");
	EXPECT_TRUE(t.IsValid());
	EXPECT_EQ(t.Hour(), 13);
	EXPECT_EQ(t.Minute(), 45);
	EXPECT_EQ(t.Second(), 30);
	EXPECT_STREQ(t.ToString(), "13:45:30");
	EXPECT_TRUE(t == "13:45:30");
	EXPECT_TRUE(t == CTime(49530u));
	// An hour of 25 makes an invalid object rather than a wrapped time.
	EXPECT_FALSE(CTime("25:00:00").IsValid());
}

} // namespace
