#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "compressprotocol/CompressUtil.h"
#include "support/ChildProcess.h"
#include "support/Hex.h"

namespace {

std::vector<unsigned char> Encode(const std::vector<unsigned char> &in)
{
	std::vector<unsigned char> out(in.size() * 2 + 1);
	unsigned long n = out.size();
	CompressUtil::Zerocompress(in.data(), in.size(), out.data(), n);
	out.resize(n);
	return out;
}

// The input sits at the end of its own allocation so that ASan sees any over-read.
std::vector<unsigned char> Decode(const std::vector<unsigned char> &in, unsigned long capacity = 8192)
{
	std::unique_ptr<unsigned char[]> exact(new unsigned char[in.size() + 1]);
	unsigned char *begin = exact.get() + 1;
	std::copy(in.begin(), in.end(), begin);
	std::unique_ptr<unsigned char[]> out(new unsigned char[capacity + 1]);
	unsigned long n = capacity;
	CompressUtil::Zerodecompress(begin, in.size(), out.get(), n);
	return std::vector<unsigned char>(out.get(), out.get() + n);
}

std::string Zeros(int n)
{
	std::string hex;
	for (int i = 0; i < n; i++)
		hex += "00 ";
	return hex;
}

// Worked out by hand from the code table: a zero run of n (1..15) is one byte E0+n; a byte
// E0..EF is escaped as E0 followed by itself; every other byte stands for itself.
TEST(ZeroRunCode, GoldenVectorsBothWays)
{
	struct
	{
		std::string plain;
		const char *coded;
	} cases[] = {
		{"00 00 00 41 E5 00", "E3 41 E0 E5 E1"},
		{Zeros(20), "EF E5"},
		{Zeros(16), "EF E1"},
		{Zeros(15), "EF"},
		{"E0", "E0 E0"},
		{"EF F0 DF", "E0 EF F0 DF"},
		{"", ""},
	};
	for (const auto &c : cases) {
		EXPECT_EQ(ToHex(Encode(FromHex(c.plain)).data(), Encode(FromHex(c.plain)).size()), c.coded)
			<< c.plain;
		std::vector<unsigned char> decoded = Decode(FromHex(c.coded));
		EXPECT_EQ(decoded, FromHex(c.plain)) << c.coded;
	}
}

TEST(ZeroRunCode, DecodingStopsAtCapacityWithoutPartialRun)
{
	// 41 then a run of 15: only the byte fits in 10, the run is left out whole.
	EXPECT_EQ(Decode(FromHex("41 EF"), 10), FromHex("41"));
	EXPECT_EQ(Decode(FromHex("41 42 43"), 2), FromHex("41 42"));
	EXPECT_EQ(Decode(FromHex("E5 41"), 5), FromHex("00 00 00 00 00"));
}

TEST(ZeroRunCode, LoneTrailingEscapeIsDroppedWithoutReadingPastInput)
{
	EXPECT_EQ(Decode(FromHex("41 E0")), FromHex("41"));
	EXPECT_EQ(Decode(FromHex("E0")), std::vector<unsigned char>());
}

TEST(ZeroRunCode, RandomInputsRoundTripAndDecodeSafely)
{
	std::mt19937 rng(7);
	for (int round = 0; round < 3000; round++) {
		std::vector<unsigned char> data(rng() % 300);
		for (auto &b : data) {
			unsigned r = rng() % 10;
			b = r < 5 ? 0 : r < 7 ? static_cast<unsigned char>(0xE0 + rng() % 16)
					       : static_cast<unsigned char>(rng());
		}
		ASSERT_EQ(Decode(Encode(data)), data);
		Decode(data, 64); // arbitrary peer bytes: must stay inside both buffers
	}
}

// The code table applied one byte at a time: the reference for the decoder's word-wise
// path, which must give the same bytes and the same length whatever the input and room.
std::vector<unsigned char> DecodeByTheTable(const std::vector<unsigned char> &in, size_t capacity)
{
	std::vector<unsigned char> out;
	size_t i = 0;
	while (i < in.size() && out.size() < capacity) {
		unsigned char b = in[i];
		if (b == 0xE0) {
			if (i + 1 == in.size())
				break;
			out.push_back(in[i + 1]);
			i += 2;
		} else if (b > 0xE0 && b <= 0xEF) {
			if (out.size() + (b & 0x0F) > capacity)
				break;
			out.insert(out.end(), b & 0x0F, 0);
			i++;
		} else {
			out.push_back(b);
			i++;
		}
	}
	return out;
}

TEST(ZeroRunCode, DecoderMatchesTheTableForAnyInputAndRoomAndWritesNothingBeyondTheRoom)
{
	std::mt19937 rng(11);
	const unsigned char guard = 0xA5;
	for (int round = 0; round < 20000; round++) {
		// Literals, runs and escapes in varying shares, so that words hold none, one or many.
		std::vector<unsigned char> in(rng() % 120);
		unsigned codeShare = rng() % 8;
		for (auto &b : in)
			b = rng() % 8 < codeShare ? static_cast<unsigned char>(0xE0 + rng() % 16)
									  : static_cast<unsigned char>(rng());
		size_t capacity = rng() % (in.size() * 4 + 40);
		std::unique_ptr<unsigned char[]> exact(new unsigned char[in.size() + 1]);
		std::copy(in.begin(), in.end(), exact.get() + 1);
		std::vector<unsigned char> out(capacity + 16, guard);
		unsigned long n = capacity;
		CompressUtil::Zerodecompress(exact.get() + 1, in.size(), out.data(), n);
		std::vector<unsigned char> expected = DecodeByTheTable(in, capacity);
		ASSERT_EQ(std::vector<unsigned char>(out.begin(), out.begin() + static_cast<long>(n)),
		          expected)
			<< "round " << round << ": " << ToHex(in.data(), in.size()) << " into " << capacity;
		for (size_t k = capacity; k < out.size(); k++)
			ASSERT_EQ(out[k], guard) << "round " << round << ": wrote behind the room at " << k;
	}
}

TEST(ZeroRunCode, EncoderWithTooSmallOutputStopsTheProcess)
{
	ChildResult r = RunInChild([] {
		unsigned char in[] = {0xE0};
		unsigned char out[1];
		unsigned long n = 1;
		CompressUtil::Zerocompress(in, 1, out, n);
	});
	EXPECT_TRUE(r.Failed());
	EXPECT_NE(r.err.find("Assertion"), std::string::npos) << r.err;
}

} // namespace
