// Calendar dates as day numbers counted from 1980-01-01 = day 1. A trading day's number is
// the phase of every flow. The static conversions write into one shared result buffer, so
// a caller copies the text at once and two threads never convert at the same time.
#ifndef ORVEX_DATASTRUCT_DATE_H
#define ORVEX_DATASTRUCT_DATE_H

class CDate
{
public:
	// Day number of a YYYYMMDD text. Nothing is checked: a day past the month's end counts
	// on into the next month, and years before 1980 add nothing.
	static unsigned int DateToLong(const char *date);
	// "%04d%02d%02d" of the day number in a static 9-byte buffer (day 0 gives 19800100).
	static char *LongToDate(unsigned int days);
	static bool IsLeapYear(int year);
	// Days of the month; 0 for a month number outside 1 to 12.
	static int GetDays(int year, int month);
	// 0 Sunday, 1 Monday, ... 6 Saturday.
	static int GetWeekDay(const char *date);
	// True when the text is the canonical text of its own day number.
	static bool IsValid(const char *date);

	explicit CDate(unsigned int days);
	explicit CDate(const char *date);

	const char *ToString() const { return m_date; }
	unsigned int ToLong() const;
	int Year() const;
	int Month() const;
	int Day() const;
	int WeekDay() const;

	bool operator==(const CDate &other) const;
	bool operator==(const char *date) const;
	int operator-(const CDate &other) const;
	int operator-(const char *date) const;
	CDate operator+(unsigned int days) const;
	CDate operator-(unsigned int days) const;
	CDate &operator+=(unsigned int days);
	CDate &operator-=(unsigned int days);
	CDate &operator++(int);
	CDate &operator--(int);

private:
	void Set(unsigned int days);

	char m_date[9];
};

#endif
