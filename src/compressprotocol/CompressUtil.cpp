#include "compressprotocol/CompressUtil.h"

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

int CompressUtil::Zerodecompress(const unsigned char *input, unsigned long inputLength,
				 unsigned char *output, unsigned long &outputLength)
{
	CHECK(nullptr != output, 115);
	unsigned long capacity = outputLength;
	unsigned long i = 0;
	unsigned long o = 0;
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
