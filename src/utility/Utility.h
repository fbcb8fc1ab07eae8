// Small stand-alone text and command-line helpers. Stateless and callable from any thread,
// except the time stamps, which return static buffers: one thread at a time.
#ifndef ORVEX_UTILITY_UTILITY_H
#define ORVEX_UTILITY_UTILITY_H

#include <string>

// Removes trailing spaces (the space character only) in place; returns text.
char *trim(char *text);
// Removes leading and trailing spaces; returns text.
std::string &trimstring(std::string &text);

// Optional leading sign, digits, at most one point, at least one digit; trailing spaces
// allowed. Texts over 100 characters are judged on their first 100.
bool isValidNumber(const char *text);
// Exactly YYYYMMDD naming a real day of the calendar (trailing spaces allowed).
bool isValidDate(const char *text);
// Exactly HHMMSS, hours to 23, minutes and seconds to 59.
bool isValidTime(const char *text);

// Local time now as YYYYMMDDhhmmss, and with the hundredths of the second appended.
const char *getShortTime();
const char *getLongTime();

// True when the last argument is exactly "recovery".
bool isRecovery(int argc, char **argv);

// (a AND mask) equals (b AND mask).
bool CheckIpAddressMatch(unsigned long a, unsigned long b, unsigned long mask);
// The same for dotted IPv4 texts; a text that is not an IPv4 address never matches.
bool CheckIpAddressMatch(const char *a, const char *b, const char *mask);

// Reversible scrambling of printable passwords into twice as many letters and digits.
// Obfuscation only: there is no key, so anyone with this code reads the password back.
// Never use it to protect a credential.
//
// plain -> text (2n characters and a terminator); false when plain holds a character that
// is not printable (text is then incomplete).
bool PWDEncode(const char *plain, char *text);
// 0..61 -> one alphabet character.
bool PWDEncode(char value, char *out);
// text -> plain (at least half text's length plus one); false for an odd length, a
// character outside the alphabet or a pair that no printable character gives.
bool PWDDecode(const char *text, char *plain);
// One alphabet character -> 0..61.
bool PWDDecode(char c, unsigned char *out);

#endif
