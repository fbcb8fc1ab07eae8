/*
 * Converts between YYYYMMDD text and day numbers counted from 1980-01-01 as day 1, and builds
 * CDate on top. Each CDate holds only its text: every arithmetic operator converts the text to a
 * day number, applies the change and formats the result back. DateToLong sums whole years and
 * months. FormatDate walks down from a day number to a year, a month and a remainder.
 */
#include "datastruct/Date.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

// The one buffer that LongToDate returns; each call overwrites it.
static char date[9];

// Days in any 400-year Gregorian cycle, whatever year the cycle starts in.
static const int DAYS_IN_400_YEARS = 146097;

// Reads at most width characters from text as a decimal number; a text that ends early
// yields 0 for what is missing.
static long ReadPart(const char *text, int offset, int width)
{
	char part[8];
	int n = 0;
	// strnlen is bounded to offset + width, so the text is never read past the part. For example,
	// "198001" read at offset 6 gives an empty part, and strtol of "" yields 0.
	size_t length = strnlen(text, static_cast<size_t>(offset + width));
	for (int i = offset; i < offset + width && static_cast<size_t>(i) < length; i++)
		part[n++] = text[i];
	part[n] = '\0';
	return strtol(part, nullptr, 10);
}

static int DaysOfYear(long year)
{
	return CDate::IsLeapYear(static_cast<int>(year)) ? 366 : 365;
}

// Formats into a 9-byte buffer. Past 9999-12-31 the text would be longer than the buffer,
// so it is cut rather than written beyond it.
static void FormatDate(char *buffer, unsigned int days)
{
	long year = 1980;
	unsigned long n = days;
	// Whole Gregorian cycles first: same result as the year-by-year walk, without millions
	// of steps for large numbers.
	while (n > static_cast<unsigned long>(DAYS_IN_400_YEARS)) {
		n -= DAYS_IN_400_YEARS;
		year += 400;
	}
	while (n > static_cast<unsigned long>(DaysOfYear(year))) {
		n -= static_cast<unsigned long>(DaysOfYear(year));
		year++;
	}
	int month = 1;
	// After the year walk, n is at most the year's length, so the walk always ends within
	// December.
	while (month <= 12 && n > static_cast<unsigned long>(CDate::GetDays(static_cast<int>(year), month))) {
		n -= static_cast<unsigned long>(CDate::GetDays(static_cast<int>(year), month));
		month++;
	}
	char text[48];
	// Day 1 gives "19800101". Day 367 leaves 1980's 366 days behind and gives "19810101".
	snprintf(text, sizeof(text), "%04ld%02d%02lu", year, month, n);
	memcpy(buffer, text, 8);
	buffer[8] = '\0';
}

unsigned int CDate::DateToLong(const char *text)
{
	long year = ReadPart(text, 0, 4);
	long month = ReadPart(text, 4, 2);
	long day = ReadPart(text, 6, 2);
	long long days = day;
	// The m <= 12 bound makes a month above 12 add only a whole year, with no GetDays zeros.
	for (long m = 1; m < month && m <= 12; m++)
		days += GetDays(static_cast<int>(year), static_cast<int>(m));
	for (long y = 1980; y < year; y++)
		days += DaysOfYear(y);
	return static_cast<unsigned int>(days);
}

char *CDate::LongToDate(unsigned int days)
{
	FormatDate(date, days);
	return date;
}

bool CDate::IsLeapYear(int year)
{
	// 1900 is not a leap year; 2000 is.
	return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int CDate::GetDays(int year, int month)
{
	switch (month) {
	case 1: case 3: case 5: case 7: case 8: case 10: case 12:
		return 31;
	case 4: case 6: case 9: case 11:
		return 30;
	case 2:
		return IsLeapYear(year) ? 29 : 28;
	default:
		return 0;
	}
}

int CDate::GetWeekDay(const char *text)
{
	// Day 1, 1980-01-01, gives (1 + 1) % 7 = 2, a Tuesday.
	return static_cast<int>((DateToLong(text) + 1u) % 7u);
}

bool CDate::IsValid(const char *text)
{
	// Day 0 prints as 19800100, which matches itself but is no date.
	unsigned int days = DateToLong(text);
	if (days == 0)
		return false;
	char canonical[9];
	FormatDate(canonical, days);
	// "20230229" counts on to 2023-03-01, whose text "20230301" differs, so it is invalid.
	return strcmp(text, canonical) == 0;
}

CDate::CDate(unsigned int days)
{
	Set(days);
}

CDate::CDate(const char *text)
{
	Set(DateToLong(text));
}

void CDate::Set(unsigned int days)
{
	FormatDate(m_date, days);
}

unsigned int CDate::ToLong() const
{
	return DateToLong(m_date);
}

int CDate::Year() const
{
	return static_cast<int>(ReadPart(m_date, 0, 4));
}

int CDate::Month() const
{
	return static_cast<int>(ReadPart(m_date, 4, 2));
}

int CDate::Day() const
{
	return static_cast<int>(ReadPart(m_date, 6, 2));
}

int CDate::WeekDay() const
{
	return GetWeekDay(m_date);
}

bool CDate::operator==(const CDate &other) const
{
	return ToLong() == other.ToLong();
}

bool CDate::operator==(const char *text) const
{
	return *this == CDate(text);
}

int CDate::operator-(const CDate &other) const
{
	return static_cast<int>(ToLong() - other.ToLong());
}

int CDate::operator-(const char *text) const
{
	return *this - CDate(text);
}

CDate CDate::operator+(unsigned int days) const
{
	return CDate(ToLong() + days);
}

CDate CDate::operator-(unsigned int days) const
{
	return CDate(ToLong() - days);
}

CDate &CDate::operator+=(unsigned int days)
{
	Set(ToLong() + days);
	return *this;
}

CDate &CDate::operator-=(unsigned int days)
{
	Set(ToLong() - days);
	return *this;
}

CDate &CDate::operator++(int)
{
	return *this += 1;
}

CDate &CDate::operator--(int)
{
	return *this -= 1;
}
