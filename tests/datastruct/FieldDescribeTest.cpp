/*
 * Tests CFieldDescribe on the records from TestRecords.h. StructToStream writes members packed
 * without padding, in declaration order, with multibyte numbers most significant byte first.
 * StreamToStruct reverses this, reading only the given length and zeroing members that do not fit.
 * Structure and stream offsets therefore differ wherever the compiler pads. ToHex compares bytes
 * as spaced hex text.
 */
#include <float.h>
#include <string.h>

#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "TestRecords.h"
#include "support/Hex.h"

namespace {

TEST(FieldDescribe, MembersAreContiguousOnTheWire)
{
	const CFieldDescribe &d = g_TestDisseminationDescribe;
	// The struct is 8 bytes: a short, 2 bytes of padding and an int. On the wire the int follows
	// at offset 2, giving 6 bytes.
	EXPECT_EQ(d.m_nStructSize, 8);
	EXPECT_EQ(d.m_nStreamSize, 6);
	EXPECT_EQ(d.m_nTotalMember, 2);
	EXPECT_EQ(d.m_MemberDesc[1].nStructOffset, 4);
	EXPECT_EQ(d.m_MemberDesc[1].nStreamOffset, 2);
	EXPECT_STREQ(d.m_szName, "CFTDDisseminationField");
}

TEST(FieldDescribe, RspInfoGoesOutAs85BigEndianBytes)
{
	TestRspInfo info;
	memset(&info, 0, sizeof(info));
	info.ErrorID = 0x01020304;
	strcpy(info.ErrorMsg, "OK");
	// The 0xAA fill would show any of the 85 bytes that StructToStream leaves unwritten.
	std::vector<unsigned char> wire(85, 0xAA);
	g_TestRspInfoDescribe.StructToStream(reinterpret_cast<char *>(&info),
					     reinterpret_cast<char *>(wire.data()));
	// 4 bytes of the id, most significant first; then all 81 message bytes, zeros included.
	std::string expected = "01 02 03 04 4F 4B";
	// 79 zeros: the 81-byte message minus the 2 bytes of "OK".
	for (int i = 0; i < 79; i++)
		expected += " 00";
	EXPECT_EQ(g_TestRspInfoDescribe.m_nStreamSize, 85);
	EXPECT_EQ(ToHex(wire.data(), wire.size()), expected);
}

TEST(FieldDescribe, AllTypesGoOutInDeclarationOrderBigEndian)
{
	TestAllTypes r;
	memset(&r, 0, sizeof(r));
	r.Flag = '1';
	memcpy(r.Name, "AB\0garbag", 9); // bytes after the terminator travel too
	r.Small = -2;
	r.Count = 300;
	r.Ratio = 1.5f;
	r.Price = 1.0;
	// 28 = 1 (Flag) + 9 (Name) + 2 + 4 + 4 + 8.
	char wire[28];
	g_TestAllTypesDescribe.StructToStream(reinterpret_cast<char *>(&r), wire);
	// '1' | "AB\0garbag" | FFFE | 0000012C | 3FC00000 (1.5f) | 3FF0000000000000 (1.0)
	EXPECT_EQ(ToHex(wire, sizeof(wire)),
		  "31 41 42 00 67 61 72 62 61 67 FF FE 00 00 01 2C 3F C0 00 00 "
		  "3F F0 00 00 00 00 00 00");

	TestAllTypes back;
	// The 0x5A fill makes sure every member is really written by StreamToStruct.
	memset(&back, 0x5A, sizeof(back));
	g_TestAllTypesDescribe.StreamToStruct(reinterpret_cast<char *>(&back), wire, sizeof(wire));
	EXPECT_EQ(back.Flag, '1');
	EXPECT_EQ(memcmp(back.Name, "AB\0garbag", 9), 0);
	EXPECT_EQ(back.Small, -2);
	EXPECT_EQ(back.Count, 300);
	EXPECT_EQ(back.Ratio, 1.5f);
	EXPECT_EQ(back.Price, 1.0);
}

TEST(FieldDescribe, LargestFiniteDoubleMarksUnsetAndSurvivesRoundTrip)
{
	TestAllTypes r;
	memset(&r, 0, sizeof(r));
	r.Price = DBL_MAX;
	char wire[28];
	g_TestAllTypesDescribe.StructToStream(reinterpret_cast<char *>(&r), wire);
	// Price begins at stream offset 20 = 1 + 9 + 2 + 4 + 4.
	EXPECT_EQ(ToHex(wire + 20, 8), "7F EF FF FF FF FF FF FF");
	TestAllTypes back;
	g_TestAllTypesDescribe.StreamToStruct(reinterpret_cast<char *>(&back), wire, sizeof(wire));
	EXPECT_EQ(back.Price, DBL_MAX);
}

// The stream sits at the very end of its own allocation, so AddressSanitizer sees any
// read past the given length.
TEST(FieldDescribe, StreamToStructReadsNothingBeyondLengthAndZeroesTheRest)
{
	// The trailing 0xEE bytes belong to no member, so a length of 10 reads the same as 6.
	const unsigned char full[] = {0x00, 0x03, 0x00, 0x00, 0x01, 0x2C, 0xEE, 0xEE, 0xEE, 0xEE};
	struct
	{
		int length;
		short series;
		int number;
	} cases[] = {
		{-1, 0, 0}, {0, 0, 0}, {1, 0, 0}, {2, 3, 0},
		{4, 3, 0},  // SequenceNo straddles the end: zeroed, not read
		{6, 3, 300}, {10, 3, 300},
	};
	for (const auto &c : cases) {
		// A negative length copies nothing. The buffer gets at least one byte, so its pointer is
		// still a real allocation.
		int n = c.length > 0 ? c.length : 0;
		std::unique_ptr<char[]> stream(new char[n > 0 ? n : 1]);
		memcpy(stream.get(), full, n);
		TestDissemination r;
		memset(&r, 0x77, sizeof(r));
		g_TestDisseminationDescribe.StreamToStruct(reinterpret_cast<char *>(&r), stream.get(),
							   c.length);
		EXPECT_EQ(r.SequenceSeries, c.series) << "length " << c.length;
		EXPECT_EQ(r.SequenceNo, c.number) << "length " << c.length;
		if (c.length < 6) {
			// from the first missing member's structure offset to the end of the record
			const unsigned char *bytes = reinterpret_cast<unsigned char *>(&r);
			// Once SequenceSeries fits (length 2 or more), zeroing starts at SequenceNo's
			// structure offset 4. Otherwise all 8 bytes are zeroed. Example: length 4 has only
			// stream bytes 2 and 3 of SequenceNo's 2 to 5, so SequenceNo is zeroed.
			int from = c.length >= 2 ? 4 : 0;
			for (int i = from; i < 8; i++)
				EXPECT_EQ(bytes[i], 0) << "length " << c.length << " byte " << i;
		}
	}
}

TEST(FieldDescribe, RecordWithoutMembersIsLeftUntouched)
{
	// With no members and length 0, StreamToStruct writes nothing, not even zeros.
	CFieldDescribe empty(7, 4, "Empty", "", [] {});
	int record = 0x11223344;
	char stream[1] = {0};
	empty.StreamToStruct(reinterpret_cast<char *>(&record), stream, 0);
	EXPECT_EQ(record, 0x11223344);
}

TEST(FieldDescribe, EndianCopiesReverseTheBytes)
{
	const char src[] = "\x01\x02\x03\x04\x05\x06\x07\x08";
	char dst[8];
	// The copies reverse the first 2, 4 or 8 bytes of the same source.
	CFieldDescribe::ChangeEndianCopy2(dst, src);
	EXPECT_EQ(ToHex(dst, 2), "02 01");
	CFieldDescribe::ChangeEndianCopy4(dst, src);
	EXPECT_EQ(ToHex(dst, 4), "04 03 02 01");
	CFieldDescribe::ChangeEndianCopy8(dst, src);
	EXPECT_EQ(ToHex(dst, 8), "08 07 06 05 04 03 02 01");
}

} // namespace
