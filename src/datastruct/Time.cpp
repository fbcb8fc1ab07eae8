/*
 * Converts between fixed-position HH:MM:SS text and seconds since midnight, and does wrap-around
 * arithmetic modulo 86400 on those seconds.
 */
#include "datastruct/Time.h"

#include <stdio.h>
#include <string.h>

static char szTime[9];

static const unsigned int SECONDS_PER_DAY = 86400;

// Two characters as a two-digit number; the characters are deliberately not checked.
static int ReadGroup(const char *text)
{
	// 528 is 10 × '0' + '0' (480 + 48), so "12" gives 490 + 50 - 528 = 12.
	return 10 * text[0] + text[1] - 528;
}

unsigned int CTime::TimeToLong(const char *text)
{
	if (text[0] == '\0')
		return 0;
	if (strlen(text) != 8 || text[2] != ':' || text[5] != ':')
		return INVALID;
	int hours = ReadGroup(text);
	int minutes = ReadGroup(text + 3);
	int seconds = ReadGroup(text + 6);
	// Worked: "09:30:15" gives 9 × 3600 + 30 × 60 + 15 = 34215.
	if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 61)
		return INVALID;
	return static_cast<unsigned int>(hours * 3600 + minutes * 60 + seconds);
}

char *CTime::LongToTime(unsigned int seconds)
{
	if (seconds >= SECONDS_PER_DAY)
		return nullptr;
	snprintf(szTime, sizeof(szTime), "%02u:%02u:%02u", seconds / 3600, (seconds % 3600) / 60,
		seconds % 60);
	return szTime;
}

bool CTime::IsValid(const char *text)
{
	return TimeToLong(text) != INVALID;
}

CTime::CTime(unsigned int seconds) : m_value(seconds)
{
}

CTime::CTime(const char *text) : m_value(TimeToLong(text))
{
}

CTime CTime::operator+(unsigned int seconds) const
{
	unsigned long long sum = static_cast<unsigned long long>(m_value) + seconds;
	// Adding wraps past midnight: 86000 + 1000 = 87000, kept as 600; the 64-bit sum keeps a large
	// addition from overflowing before the modulo.
	return CTime(static_cast<unsigned int>(sum % SECONDS_PER_DAY));
}

CTime CTime::operator-(unsigned int seconds) const
{
	unsigned int back = seconds % SECONDS_PER_DAY;
	unsigned int now = m_value % SECONDS_PER_DAY;
	// Subtracting wraps the other way: 100 - 200 gives 100 + 86400 - 200 = 86300.
	return CTime(now >= back ? now - back : now + SECONDS_PER_DAY - back);
}

int CTime::operator-(const CTime &other) const
{
	// The unsigned difference cast back to int is signed, so 100 - 200 gives -100.
	return static_cast<int>(m_value - other.m_value);
}

bool CTime::operator==(const CTime &other) const
{
	return m_value == other.m_value;
}

bool CTime::operator==(const char *text) const
{
	return m_value == TimeToLong(text);
}
