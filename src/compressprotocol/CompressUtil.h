// The zero-run code of the compression layer: runs of 1 to 15 zero bytes become one byte
// 0xE1..0xEF, and the bytes 0xE0..0xEF themselves are escaped with 0xE0. Stateless.
#ifndef ORVEX_COMPRESSPROTOCOL_COMPRESSUTIL_H
#define ORVEX_COMPRESSPROTOCOL_COMPRESSUTIL_H

class CompressUtil
{
public:
	virtual ~CompressUtil() {}

	// outputLength: the capacity on entry, the bytes written on return. The capacity must
	// be at least twice the input length; less is a programming error and stops the
	// process. Returns 0.
	static int Zerocompress(const unsigned char *input, unsigned long inputLength,
				unsigned char *output, unsigned long &outputLength);
	// Decodes peer bytes. Stops silently at the capacity, and at a trailing escape byte
	// that has nothing behind it; never reads past the input. Returns 0.
	static int Zerodecompress(const unsigned char *input, unsigned long inputLength,
				  unsigned char *output, unsigned long &outputLength);
};

#endif
