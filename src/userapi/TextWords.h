// Fixed-width text members: at most width - 1 characters, zero-filled behind the text's end.
// CopyTextZeroFilled does any width; the word functions below do the depth records' 9- and
// 31-wide members a word at a time, without a call and without a byte outside the member.
// Plain functions, any thread.
#ifndef ORVEX_USERAPI_TEXTWORDS_H
#define ORVEX_USERAPI_TEXTWORDS_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

// At most width - 1 characters of a text that may lack its terminator, then zeros to width.
inline void CopyTextZeroFilled(char *to, const char *from, size_t width)
{
	size_t length = strnlen(from, width - 1);
	memcpy(to, from, length);
	memset(to + length, 0, width - length);
}

// The same from one member into another, reading no byte outside either.
template <size_t N, size_t M>
void CopyTextZeroFilled(char (&to)[N], const char (&from)[M])
{
	CopyTextZeroFilled(to, from, N < M ? N : M);
	if (M < N)
		memset(to + M, 0, N - M);
}

inline uint64_t LoadTextWord(const char *p)
{
	uint64_t word;
	memcpy(&word, p, sizeof(word));
	return word;
}

inline void StoreTextWord(char *p, uint64_t word)
{
	memcpy(p, &word, sizeof(word));
}

// The high bit of every zero byte of the word, and no other bit.
inline uint64_t ZeroBytes(uint64_t word)
{
	const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
	return ~(((word & low7) + low7) | word | low7);
}

// One word of a text: the bytes before its first zero byte stay, the others become zero.
// ended (every bit or none) says whether an earlier word of the text held the end, and is
// set when this one does.
inline uint64_t TextWord(uint64_t word, uint64_t &ended)
{
	word &= ~ended;
	uint64_t zeros = ZeroBytes(word);
	// The lowest bit of the first zero byte; none: 0, and every byte stays.
	uint64_t end = (zeros & (0 - zeros)) >> 7;
	ended |= 0 - static_cast<uint64_t>(end != 0);
	return word & (end - 1);
}

// A 9-wide member as one word: bytes 0 to 7 of the text; byte 8 always ends it.
inline uint64_t ReadText9(const char *from)
{
	uint64_t ended = 0;
	return TextWord(LoadTextWord(from), ended);
}

inline void WriteText9(char *to, uint64_t word)
{
	StoreTextWord(to, word);
	to[8] = '\0';
}

// Whether the member already holds what ReadText9 gave for it.
inline bool HoldsText9(const char *member, uint64_t word)
{
	return LoadTextWord(member) == word && member[8] == '\0';
}

// A 31-wide member as four words: bytes 0 to 29 of the text, then two zero bytes.
inline void ReadText31(const char *from, uint64_t words[4])
{
	uint64_t ended = 0;
	words[0] = TextWord(LoadTextWord(from), ended);
	words[1] = TextWord(LoadTextWord(from + 8), ended);
	words[2] = TextWord(LoadTextWord(from + 16), ended);
	// Bytes 24 to 29 from the word that ends the member; byte 30 always ends the text.
	words[3] = TextWord((LoadTextWord(from + 23) >> 8) & 0x0000FFFFFFFFFFFFULL, ended);
}

// Whether the member already holds what ReadText31 gave for it.
inline bool HoldsText31(const char *member, const uint64_t words[4])
{
	return LoadTextWord(member) == words[0] && LoadTextWord(member + 8) == words[1] &&
		LoadTextWord(member + 16) == words[2] && LoadTextWord(member + 23) >> 8 == words[3];
}

// The words of ReadText31 as a 31-wide member; the last word overlaps the one before it.
inline void WriteText31(char *to, const uint64_t words[4])
{
	StoreTextWord(to, words[0]);
	StoreTextWord(to + 8, words[1]);
	StoreTextWord(to + 16, words[2]);
	StoreTextWord(to + 23, (words[3] << 8) | (words[2] >> 56));
}

#endif
