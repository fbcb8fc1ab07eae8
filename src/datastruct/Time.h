// Times of day as seconds since midnight (0 to 86399); all bits set marks an invalid time.
// LongToTime writes into one shared static buffer, so a caller copies the text at once and
// two threads never convert at the same time.
#ifndef ORVEX_DATASTRUCT_TIME_H
#define ORVEX_DATASTRUCT_TIME_H

class CTime
{
public:
	// Seconds of an HH:MM:SS text; 0 for an empty text, -1 (all bits) for an invalid one.
	// Leap seconds up to 61 pass; the characters are not checked to be digits.
	static unsigned int TimeToLong(const char *time);
	// "%02d:%02d:%02d" in a static 9-byte buffer; null above 86399.
	static char *LongToTime(unsigned int seconds);
	static bool IsValid(const char *time);

	explicit CTime(unsigned int seconds);
	explicit CTime(const char *time);

	bool IsValid() const { return m_value != INVALID; }
	unsigned int ToLong() const { return m_value; }
	char *ToString() const { return LongToTime(m_value); }
	int Hour() const { return static_cast<int>(m_value / 3600); }
	int Minute() const { return static_cast<int>((m_value % 3600) / 60); }
	int Second() const { return static_cast<int>(m_value % 60); }

	CTime operator+(unsigned int seconds) const;
	CTime operator-(unsigned int seconds) const;
	int operator-(const CTime &other) const;
	bool operator==(const CTime &other) const;
	bool operator==(const char *time) const;

	static const unsigned int INVALID = 0xFFFFFFFFu;

private:
	unsigned int m_value;
};

#endif
