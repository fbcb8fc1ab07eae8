/*
 * Tests CFieldSet, which frames each record as a 2-byte id and a 2-byte length, most significant
 * byte first, followed by the body. The body area sits behind a header reserve.
 * CNamedFieldIterator walks only the records with one describe's id, while CFieldTypeIterator
 * walks every record. The tests also cover GetSingleField, the iterators' bounds on malformed or
 * random bytes, and the FIELD_DEBUG output captured by CapturingLogger.
 */
#include <float.h>
#include <string.h>

#include <memory>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "TestRecords.h"
#include "datastruct/FieldDebug.h"
#include "datastruct/FieldIterator.h"
#include "datastruct/FieldSet.h"
#include "support/CapturingLogger.h"
#include "support/Hex.h"

namespace {

// AllocField appends the id and length and returns the body pointer, and StructToStream fills that
// body in place.
void AppendDissemination(CFieldSet &set, short series, int number)
{
	TestDissemination r = {series, number};
	char *body = set.AllocField(g_TestDisseminationDescribe.m_FieldID,
				    g_TestDisseminationDescribe.m_nStreamSize);
	ASSERT_NE(body, nullptr);
	g_TestDisseminationDescribe.StructToStream(reinterpret_cast<char *>(&r), body);
}

void AppendRspInfo(CFieldSet &set, int id, const char *msg)
{
	TestRspInfo r;
	memset(&r, 0, sizeof(r));
	r.ErrorID = id;
	strcpy(r.ErrorMsg, msg);
	char *body = set.AllocField(g_TestRspInfoDescribe.m_FieldID, g_TestRspInfoDescribe.m_nStreamSize);
	ASSERT_NE(body, nullptr);
	g_TestRspInfoDescribe.StructToStream(reinterpret_cast<char *>(&r), body);
}

// A field set built the way a request is: body behind a header reserve, starting empty.
void Prepare(CFieldSet &set, int size = 4000, int reserve = 155)
{
	// These three calls in this order leave Length 0 and Address 155 bytes into the buffer, as the
	// framing test checks.
	set.ConstructAllocate(size, reserve);
	set.AllocateMax();
	set.Truncate(0);
}

TEST(FieldSet, RecordsFramedByBigEndianIdAndLength)
{
	CFieldSet set;
	Prepare(set);
	AppendDissemination(set, 3, 300);
	// id 0001, length 0006, then the 6-byte body
	EXPECT_EQ(ToHex(set.Address(), set.Length()), "00 01 00 06 00 03 00 00 01 2C");
	EXPECT_EQ(set.Address(), set.GetBuffer()->Data() + 155); // the reserve stays free
}

TEST(FieldSet, NamedIteratorVisitsOnlyItsFieldIdInOrder)
{
	CFieldSet set;
	Prepare(set);
	AppendDissemination(set, 1, 10);
	AppendRspInfo(set, 5, "skip me");
	AppendDissemination(set, 2, 20);

	std::vector<int> numbers;
	CNamedFieldIterator it(set.Address(), set.Address() + set.Length(), &g_TestDisseminationDescribe);
	for (; !it.IsEnd(); it.Next()) {
		TestDissemination r;
		// Retrieve returns the describe's stream size, 6, not the record's length.
		EXPECT_EQ(it.Retrieve(&r), 6);
		numbers.push_back(r.SequenceNo);
	}
	EXPECT_EQ(numbers, (std::vector<int>{10, 20}));

	std::vector<int> ids;
	for (CFieldTypeIterator t(set.Address(), set.Address() + set.Length()); !t.IsEnd(); t.Next())
		ids.push_back(t.m_nFieldId);
	// The id list shows RspInfo framed as field id 0 and Dissemination as field id 1.
	EXPECT_EQ(ids, (std::vector<int>{1, 0, 1}));
}

TEST(FieldSet, GetSingleFieldTakesTheFirstOrLeavesRecordWhenMissing)
{
	CFieldSet set;
	Prepare(set);
	AppendRspInfo(set, 1, "first");
	AppendRspInfo(set, 2, "second");
	TestRspInfo info;
	EXPECT_EQ(set.GetSingleField(&g_TestRspInfoDescribe, &info), 85);
	EXPECT_EQ(info.ErrorID, 1);
	EXPECT_STREQ(info.ErrorMsg, "first");

	TestDissemination untouched = {9, 9};
	// With no record of that id, GetSingleField returns 0 and leaves the struct as it was.
	EXPECT_EQ(set.GetSingleField(&g_TestDisseminationDescribe, &untouched), 0);
	EXPECT_EQ(untouched.SequenceNo, 9);
}

// Each window is placed at the end of its own allocation: ASan flags any read beyond it.
TEST(FieldSet, MalformedWindowsEndTheIterationInsideTheBytes)
{
	struct
	{
		const char *name;
		const char *hex;
		int delivered;
	} cases[] = {
		{"empty", "", 0},
		{"one byte", "00", 0},
		{"three bytes", "00 01 00", 0},
		{"header only, body missing", "00 01 00 06", 0},
		{"last record runs past the end", "00 01 00 06 00 03 00 00 01 2C 00 01 00 06 00 03", 1},
		{"zero-length record", "00 01 00 00", 1},
	};
	for (const auto &c : cases) {
		std::vector<unsigned char> bytes = FromHex(c.hex);
		// The extra leading byte puts begin so that the window ends exactly at the allocation's
		// end, even when the window is empty.
		std::unique_ptr<char[]> window(new char[bytes.size() + 1]);
		char *begin = window.get() + 1;
		if (!bytes.empty())
			memcpy(begin, bytes.data(), bytes.size());
		int delivered = 0;
		for (CNamedFieldIterator it(begin, begin + bytes.size(), &g_TestDisseminationDescribe);
		     !it.IsEnd(); it.Next())
			delivered++;
		EXPECT_EQ(delivered, c.delivered) << c.name;
	}
}

TEST(FieldSet, ZeroLengthRecordRetrievesAsZeroedRecord)
{
	char bytes[] = {0x00, 0x01, 0x00, 0x00};
	CNamedFieldIterator it(bytes, bytes + 4, &g_TestDisseminationDescribe);
	ASSERT_FALSE(it.IsEnd());
	TestDissemination r = {5, 5};
	// A zero-length body still returns 6 and zeroes every member, as StreamToStruct does with
	// length 0.
	EXPECT_EQ(it.Retrieve(&r), 6);
	EXPECT_EQ(r.SequenceSeries, 0);
	EXPECT_EQ(r.SequenceNo, 0);
}

TEST(FieldSet, AllocFieldKeepsOneByteOfTheBufferFree)
{
	CFieldSet exact;
	// Header plus body must stay below the buffer size: 4 + 6 = 10 fails in 10 bytes and succeeds
	// in 11.
	Prepare(exact, 10, 0); // 10 bytes: header 4 + body 6 would end at the buffer's end
	EXPECT_EQ(exact.AllocField(1, 6), nullptr);
	EXPECT_EQ(exact.Length(), 0);

	CFieldSet roomy;
	Prepare(roomy, 11, 0);
	EXPECT_NE(roomy.AllocField(1, 6), nullptr);
	EXPECT_EQ(roomy.Length(), 10);
}

TEST(FieldSet, RandomBytesNeverReadOutsideTheWindow)
{
	std::mt19937 rng(12345);
	for (int round = 0; round < 20000; round++) {
		size_t n = rng() % 64;
		std::unique_ptr<char[]> window(new char[n ? n : 1]);
		for (size_t i = 0; i < n; i++)
			window[i] = static_cast<char>(rng() % 4 == 0 ? 0 : rng());
		char *end = window.get() + n;
		for (CFieldTypeIterator it(window.get(), end); !it.IsEnd(); it.Next()) {
			TestAllTypes r;
			it.Retrieve(&g_TestAllTypesDescribe, &r);
			// Each delivered record must end inside the window.
			ASSERT_LE(it.m_pCurrent + it.m_nLength, end);
		}
	}
}

TEST(FieldDebug, PrintsEachMemberBoundedByItsWidth)
{
	TestAllTypes r;
	memset(&r, 0, sizeof(r));
	r.Flag = 'A';
	memcpy(r.Name, "NINEBYTES", 9); // fills the width: no terminator
	r.Small = -1;
	r.Count = -7;
	r.Ratio = 0.5f;
	r.Price = DBL_MAX;
	CapturingLogger logger;
	// Each line shows the member name, a type index and the value. The type index is 0 for Flag
	// and Name, 1 for Small, 2 for Count, 3 for Ratio and 4 for Price. Small's -1 prints as 65535,
	// and DBL_MAX prints as an empty value. Name prints all nine bytes and stops at its width,
	// though it has no terminator.
	FIELD_DEBUG(reinterpret_cast<char *>(&r), &g_TestAllTypesDescribe, &logger);
	EXPECT_EQ(logger.Text(), "\tFIELD [TestAllTypes] START\n"
				 "\t\t\t[Flag][0][65]\n"
				 "\t\t\t[Name][0][NINEBYTES]\n"
				 "\t\t\t[Small][1][65535]\n"
				 "\t\t\t[Count][2][-7]\n"
				 "\t\t\t[Ratio][3][0.500000]\n"
				 "\t\t\t[Price][4][]\n"
				 "\tFIELD [TestAllTypes] END\n");
	// Every captured output carries 7 as its first element.
	for (const auto &o : logger.outputs)
		EXPECT_EQ(o.first, 7);

	r.Price = 2.25;
	CapturingLogger second;
	FIELD_DEBUG(reinterpret_cast<char *>(&r), &g_TestAllTypesDescribe, &second);
	EXPECT_NE(second.Text().find("[Price][4][2.250000]\n"), std::string::npos);
}

} // namespace
