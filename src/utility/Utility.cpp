/*
 * Provides text checks, local time stamps, IPv4 masking and a reversible password scrambler. The
 * number and date checks work on a trimmed copy of at most 100 characters. The time stamps format
 * the local time from gettimeofday into function-static buffers, so each call overwrites the last
 * result. The scrambler turns each printable character into a two-symbol pair that depends on its
 * position. Decoding checks that position part before inverting the shift.
 */
#include "utility/Utility.h"

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

// Validity tests look at most this many characters.
static const int CHECKED_TEXT_LENGTH = 100;

char *trim(char *text)
{
	// Only the tail is scanned. Leading spaces stay, and an all-space text becomes empty.
	size_t n = strlen(text);
	while (n > 0 && text[n - 1] == ' ')
		n--;
	text[n] = '\0';
	return text;
}

std::string &trimstring(std::string &text)
{
	// An empty or all-space string has no non-space character and is cleared.
	size_t first = text.find_first_not_of(' ');
	if (first == std::string::npos) {
		text.clear();
		return text;
	}
	size_t last = text.find_last_not_of(' ');
	text = text.substr(first, last - first + 1);
	return text;
}

static void TrimmedCopy(char *copy, const char *text)
{
	// snprintf cuts the copy at 100 characters before trimming, so a longer text is judged on its
	// first 100.
	snprintf(copy, CHECKED_TEXT_LENGTH + 1, "%s", text);
	trim(copy);
}

static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool isValidNumber(const char *text)
{
	char copy[CHECKED_TEXT_LENGTH + 1];
	TrimmedCopy(copy, text);
	int digits = 0;
	int points = 0;
	// A sign is accepted only at index 0. "-1.5" passes; "1-5" fails on the sign, "." fails for
	// lack of a digit, and "1.2.3" fails on its two points.
	for (int i = 0; copy[i] != '\0'; i++) {
		char c = copy[i];
		if (IsDigit(c))
			digits++;
		else if (c == '.')
			points++;
		else if ((c != '-' && c != '+') || i != 0)
			return false;
	}
	return digits >= 1 && points <= 1;
}

static bool AllDigits(const char *text, size_t length)
{
	// The whole text must have exactly length characters, so a 7- or 9-digit text fails.
	if (strlen(text) != length)
		return false;
	for (size_t i = 0; i < length; i++) {
		if (!IsDigit(text[i]))
			return false;
	}
	return true;
}

// Reads length digits already checked by AllDigits. "0930" read with length 2 gives 9.
static int Number(const char *text, int length)
{
	int n = 0;
	for (int i = 0; i < length; i++)
		n = n * 10 + (text[i] - '0');
	return n;
}

bool isValidDate(const char *text)
{
	char copy[CHECKED_TEXT_LENGTH + 1];
	TrimmedCopy(copy, text);
	if (!AllDigits(copy, 8))
		return false;
	struct tm t;
	memset(&t, 0, sizeof(t));
	t.tm_year = Number(copy, 4) - 1900;
	t.tm_mon = Number(copy + 4, 2) - 1;
	t.tm_mday = Number(copy + 6, 2);
	t.tm_sec = 1;
	// tm_isdst -1 lets mktime decide daylight saving for that day itself.
	t.tm_isdst = -1;
	// A day out of range does not make mktime fail; the comparison below catches it.
	if (mktime(&t) == static_cast<time_t>(-1))
		return false;
	// Normalisation moves an impossible day (30 February, month 13) to another date.
	char again[16];
	strftime(again, sizeof(again), "%Y%m%d", &t);
	return strcmp(again, copy) == 0;
}

bool isValidTime(const char *text)
{
	// The text is used as given, with no trimming: a trailing space fails, and "235960" fails on
	// its seconds.
	if (!AllDigits(text, 6))
		return false;
	return Number(text, 2) <= 23 && Number(text + 2, 2) <= 59 && Number(text + 4, 2) <= 59;
}

static struct tm LocalNow(int *milliseconds)
{
	struct timeval tv;
	gettimeofday(&tv, nullptr);
	time_t seconds = tv.tv_sec;
	struct tm local;
	localtime_r(&seconds, &local);
	*milliseconds = static_cast<int>(tv.tv_usec / 1000);
	return local;
}

const char *getShortTime()
{
	static char text[80];
	int ms = 0;
	struct tm t = LocalNow(&ms);
	snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d", t.tm_year + 1900, t.tm_mon + 1,
		 t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
	return text;
}

const char *getLongTime()
{
	static char text[80];
	int ms = 0;
	struct tm t = LocalNow(&ms);
	// ms / 10 gives hundredths, so 987 ms appends "98".
	snprintf(text, sizeof(text), "%04d%02d%02d%02d%02d%02d%02d", t.tm_year + 1900,
		 t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec, ms / 10);
	return text;
}

bool isRecovery(int argc, char **argv)
{
	// With argc 0, the result is false and argv is never read.
	return argc >= 1 && strcmp(argv[argc - 1], "recovery") == 0;
}

bool CheckIpAddressMatch(unsigned long a, unsigned long b, unsigned long mask)
{
	// Only the bits set in the mask are compared, so mask 0 matches any pair.
	return (a & mask) == (b & mask);
}

static bool ParseIPv4(const char *text, unsigned long *address)
{
	struct in_addr parsed;
	// inet_pton accepts only dotted IPv4. All three values stay in network byte order, so masking
	// them together is consistent.
	if (text == nullptr || inet_pton(AF_INET, text, &parsed) != 1)
		return false;
	*address = parsed.s_addr;
	return true;
}

bool CheckIpAddressMatch(const char *a, const char *b, const char *mask)
{
	unsigned long na = 0;
	unsigned long nb = 0;
	unsigned long nmask = 0;
	if (!ParseIPv4(a, &na) || !ParseIPv4(b, &nb) || !ParseIPv4(mask, &nmask))
		return false;
	return CheckIpAddressMatch(na, nb, nmask);
}

// The scrambler: a printable character c at position i (from 1) becomes the number
// 95 * (i mod 40) + ((c - 32 + 7i) mod 95), below 62 * 62, written as two alphabet
// characters, most significant first.
static const char PWD_ALPHABET[] = "CkAvprUG0JOB8TzsLeMmIVShlxgcH1dXwoE7aniZjFtQR52DWubN6Yq43fP9yK";
static const int PWD_BASE = 62;
static const int PRINTABLE_COUNT = 95;
static const int POSITION_CYCLE = 40;

static int Shift(size_t position)
{
	// Position offset, 7 * position mod 95. Position 1 gives 7; position 14 gives 98 mod 95 = 3.
	return static_cast<int>((7 * (position % PRINTABLE_COUNT)) % PRINTABLE_COUNT);
}

bool PWDEncode(char value, char *out)
{
	// Values outside 0 to 61 have no symbol. This is how the text encoder detects the unprintable
	// marker 62 * 62, whose high digit is 62.
	if (value < 0 || value >= PWD_BASE)
		return false;
	*out = PWD_ALPHABET[static_cast<int>(value)];
	return true;
}

bool PWDDecode(char c, unsigned char *out)
{
	// Linear search of the 62 symbols; the index found is the digit.
	for (int v = 0; v < PWD_BASE; v++) {
		if (PWD_ALPHABET[v] == c) {
			*out = static_cast<unsigned char>(v);
			return true;
		}
	}
	return false;
}

bool PWDEncode(const char *plain, char *text)
{
	size_t i = 0;
	for (; plain[i] != '\0'; i++) {
		// Positions count from 1. Example: a space (32) at position 1 gives 95 * 1 + (0 + 7) % 95
		// = 102, which is digits 1 and 40.
		size_t position = i + 1;
		int c = static_cast<unsigned char>(plain[i]);
		// A character outside the printable range has no number below 62 * 62.
		int number = PWD_BASE * PWD_BASE;
		if (c >= 32 && c < 32 + PRINTABLE_COUNT)
			number = PRINTABLE_COUNT * static_cast<int>(position % POSITION_CYCLE) +
				 (c - 32 + Shift(position)) % PRINTABLE_COUNT;
		if (!PWDEncode(static_cast<char>(number / PWD_BASE), &text[2 * i]))
			return false;
		// The low digit is always below 62, so only the high digit can fail.
		PWDEncode(static_cast<char>(number % PWD_BASE), &text[2 * i + 1]);
	}
	text[2 * i] = '\0';
	return true;
}

bool PWDDecode(const char *text, char *plain)
{
	size_t length = strlen(text);
	if (length % 2 != 0)
		return false;
	size_t count = length / 2;
	for (size_t i = 0; i < count; i++) {
		unsigned char high = 0;
		unsigned char low = 0;
		if (!PWDDecode(text[2 * i], &high) || !PWDDecode(text[2 * i + 1], &low))
			return false;
		size_t position = i + 1;
		int number = high * PWD_BASE + low;
		// The high part must repeat the position mod 40, so a pair moved to another place fails.
		// The largest valid number, 95 * 39 + 94 = 3799, stays below 62 * 62.
		if (number / PRINTABLE_COUNT != static_cast<int>(position % POSITION_CYCLE))
			return false;
		int mixed = number % PRINTABLE_COUNT;
		// Adding 95 before the mod keeps the result non-negative. For 102 at position 1: 102 % 95
		// = 7, 7 - 7 = 0, giving 32, a space.
		plain[i] = static_cast<char>(32 + (mixed - Shift(position) + PRINTABLE_COUNT) %
						      PRINTABLE_COUNT);
	}
	// plain needs count + 1 bytes.
	plain[count] = '\0';
	return true;
}
