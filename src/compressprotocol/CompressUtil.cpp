#include "compressprotocol/CompressUtil.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const unsigned char ESCAPE = 0xE0;
static const unsigned long MAX_RUN = 15;

[[noreturn]] static void AssertionFailed(const char *expr, int line, const char *function)
{
	fprintf(stderr, "%s:%d: %s: Assertion `%s' failed.\n", __FILE__, line, function, expr);
	abort();
}

// The C library's assertion report, kept in optimised builds too.
#define CHECK(expr, line) ((expr) ? (void)0 : AssertionFailed(#expr, (line), __func__))

int CompressUtil::Zerocompress(const unsigned char *input, unsigned long inputLength,
			       unsigned char *output, unsigned long &outputLength)
{
	CHECK(nullptr != output, 43);
	unsigned long capacity = outputLength;
	unsigned long i = 0;
	unsigned long o = 0;
	while (i < inputLength) {
		unsigned char b = input[i];
		if (b >= 0xE0 && b <= 0xEF) {
			// Two bytes go out: check room for both, not only the first.
			CHECK(o + 1 < capacity, 54);
			output[o++] = ESCAPE;
			output[o++] = b;
			i++;
		} else if (b != 0) {
			CHECK(o < capacity, 54);
			output[o++] = b;
			i++;
		} else {
			CHECK(o < capacity, 54);
			unsigned long n = 1;
			while (n < MAX_RUN && i + n < inputLength && input[i + n] == 0)
				n++;
			output[o++] = static_cast<unsigned char>(ESCAPE + n);
			i += n;
		}
	}
	outputLength = o;
	return 0;
}

// The high bit of every byte of the word that is 0xE0 to 0xEF, a run or an escape, and no
// other bit.
static inline uint64_t CodeBytes(uint64_t word)
{
	const uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
	// Bytes 0xE0..0xEF become exactly the zero bytes.
	uint64_t t = (word ^ 0xE0E0E0E0E0E0E0E0ULL) & 0xF0F0F0F0F0F0F0F0ULL;
	return ~(((t & low7) + low7) | t | low7);
}

// Writes sixteen zero bytes, a whole run of the code and more.
static inline void StoreZeros16(unsigned char *to)
{
	static const unsigned char zeros[16] = {};
	memcpy(to, zeros, sizeof(zeros));
}

static inline uint64_t LoadWord(const unsigned char *p)
{
	uint64_t word;
	memcpy(&word, p, sizeof(word));
	return word;
}

int CompressUtil::Zerodecompress(const unsigned char *input, unsigned long inputLength,
				 unsigned char *output, unsigned long &outputLength)
{
	CHECK(nullptr != output, 115);
	unsigned long capacity = outputLength;
	unsigned long i = 0;
	unsigned long o = 0;
	// Eight input bytes at a time while sixteen remain: the runs and escapes of the word are
	// found at once, and the literals before each are written as one word. Every write is of
	// fixed size, inside a room of 32 bytes checked once per run or escape; what lands behind
	// the decoded bytes is written over later or lies behind the decoded length.
	while (i + 16 <= inputLength && o + 32 <= capacity) {
		unsigned long end = i + 8;
		uint64_t codes = CodeBytes(LoadWord(input + i));
		unsigned long at = i; // the next byte to decode
		for (; codes != 0; codes &= codes - 1) {
			unsigned long code = i + static_cast<unsigned long>(__builtin_ctzll(codes)) / 8;
			if (code < at)
				continue; // the byte behind an escape, a literal already written
			if (o + 32 > capacity)
				break;
			memcpy(output + o, input + at, 8);
			o += code - at;
			unsigned char b = input[code];
			if (b == ESCAPE) {
				output[o++] = input[code + 1];
				at = code + 2;
			} else {
				StoreZeros16(output + o);
				o += b & 0x0F;
				at = code + 1;
			}
		}
		if (codes != 0) {
			// The room ran short: the rest goes one byte at a time.
			i = at;
			break;
		}
		if (at < end) {
			memcpy(output + o, input + at, 8);
			o += end - at;
			at = end;
		}
		i = at;
	}
	// The last bytes, and any near the end of the room, one at a time.
	while (i < inputLength && o < capacity) {
		unsigned char b = input[i];
		if (b == ESCAPE) {
			if (i + 1 >= inputLength)
				break; // a lone trailing escape has no byte to copy
			output[o++] = input[i + 1];
			i += 2;
		} else if (b > ESCAPE && b <= 0xEF) {
			unsigned long n = b & 0x0F;
			if (o + n > capacity)
				break;
			if (o + 16 <= capacity)
				StoreZeros16(output + o);
			else
				memset(output + o, 0, n);
			o += n;
			i++;
		} else {
			output[o++] = b;
			i++;
		}
	}
	outputLength = o;
	return 0;
}
