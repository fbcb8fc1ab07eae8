// Facts about the whole dictionary, computed from the describers as they were registered.
#include <string.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvexFtdcFields.h"
#include "ftddata/FtdData.h"

namespace {

// Copies the registration array into a vector in its own order, so every range-for below sees the
// describers in the same order as index-based loops over FTDFieldDescribes.
std::vector<const CFieldDescribe *> AllDescribers()
{
	// FTD_RECORD_TYPE_COUNT is used as the array's length, so the second argument is one past the
	// last registered describer.
	return std::vector<const CFieldDescribe *>(FTDFieldDescribes,
						   FTDFieldDescribes + FTD_RECORD_TYPE_COUNT);
}

// The family is the field ID with its low byte dropped. For example, 0x4022 >> 8 gives 0x40 and
// 0x1013 gives 0x10.
int Family(const CFieldDescribe *d)
{
	return d->m_FieldID >> 8;
}

// Char arrays align to one byte whatever their width, while numbers align to their own size. A
// char[13] member aligns to 1 and a double of size 8 aligns to 8. The packing test rebuilds struct
// offsets from this rule.
int NaturalAlignment(const TMemberDesc &m)
{
	return m.nType == MT_CHARS ? 1 : m.nSize;
}

// Each record with a public twin: the twin's size beside the describer.
struct TPublicRecord
{
	// The stringized macro argument, printed when the size check fails.
	const char *name;
	const CFieldDescribe *describe;
	// sizeof the public struct, which must equal the describer's m_nStructSize.
	int publicSize;
};

// Each FTD_PUBLIC_RECORD(Name) line in the include becomes one initializer. For example, Name =
// RspInfo yields {"RspInfo", &CFTDRspInfoField::m_Describe, sizeof(COrvexFtdcRspInfoField)}. The
// trailing comma lets entries follow one another.
#define FTD_PUBLIC_RECORD(Name) {#Name, &CFTD##Name##Field::m_Describe, static_cast<int>(sizeof(COrvexFtdc##Name##Field))},
// The length comes from the include alone, and the next test counts it rather than assuming it.
const TPublicRecord PUBLIC_RECORDS[] = {
#include "ftddata/FtdPublicRecords.inc"
};
#undef FTD_PUBLIC_RECORD

}  // namespace

// Every member is tallied by type, with one-byte char arrays kept apart from wider text. The
// switch has no default, so a member of another type would be missed; the total catches that,
// because 2413 + 465 + 572 + 428 + 4 + 0 = 3882.
TEST(FtdDictionary, Has359RecordTypesWith3882MembersByType)
{
	int chars = 0, singleChars = 0, ints = 0, doubles = 0, shorts = 0, floats = 0, total = 0;
	for (const CFieldDescribe *d : AllDescribers()) {
		for (int i = 0; i < d->m_nTotalMember; i++) {
			const TMemberDesc &m = d->m_MemberDesc[i];
			total++;
			switch (m.nType) {
			case MT_CHARS:
				(m.nSize == 1 ? singleChars : chars)++;
				break;
			case MT_INT:
				ints++;
				break;
			case MT_DOUBLE:
				doubles++;
				break;
			case MT_SHORT:
				shorts++;
				break;
			case MT_FLOAT:
				floats++;
				break;
			}
		}
	}
	EXPECT_EQ(FTD_RECORD_TYPE_COUNT, 359);
	EXPECT_EQ(total, 3882);
	EXPECT_EQ(chars, 2413);
	EXPECT_EQ(singleChars, 465);
	EXPECT_EQ(ints, 572);
	EXPECT_EQ(doubles, 428);
	EXPECT_EQ(shorts, 4);
	EXPECT_EQ(floats, 0);
}

// Each describer adds one to its family. The expected counts sum to 359, so every registered
// record falls in one of these fifteen families, and map equality also fails on any extra family.
TEST(FtdDictionary, FamiliesHoldTheirRecordCounts)
{
	std::map<int, int> counts;
	for (const CFieldDescribe *d : AllDescribers())
		counts[Family(d)]++;
	const std::map<int, int> expected = {
		{0x00, 27}, {0x01, 1}, {0x02, 2}, {0x03, 4}, {0x04, 13}, {0x05, 2}, {0x06, 9}, {0x07, 33},
		{0x08, 83}, {0x10, 18}, {0x24, 71}, {0x25, 23}, {0x28, 16}, {0x30, 20}, {0x40, 37}};
	EXPECT_EQ(counts, expected);
}

// publicCount counts entries while publicOnes counts distinct describers. Both being 308 rules out
// a describer listed twice. The 51 records left over sum by family to 2+1+3+9+4+3+13+5+3+8, and
// 308 + 51 = 359.
TEST(FtdDictionary, Has308PublicRecordsAnd51WithoutByFamily)
{
	std::set<const CFieldDescribe *> publicOnes;
	int publicCount = 0;
	for (const TPublicRecord &record : PUBLIC_RECORDS) {
		publicOnes.insert(record.describe);
		publicCount++;
		EXPECT_EQ(record.publicSize, record.describe->m_nStructSize) << record.name;
	}
	EXPECT_EQ(publicCount, 308);
	EXPECT_EQ(publicOnes.size(), 308u);

	std::map<int, int> without;
	for (const CFieldDescribe *d : AllDescribers()) {
		if (publicOnes.count(d) == 0)
			without[Family(d)]++;
	}
	const std::map<int, int> expected = {{0x02, 2}, {0x03, 1}, {0x04, 3}, {0x06, 9}, {0x08, 4},
					     {0x10, 3}, {0x24, 13}, {0x28, 5}, {0x30, 3}, {0x40, 8}};
	EXPECT_EQ(without, expected);
}

// The wire form puts members back to back, while memory rounds each offset up to the member's
// alignment. For example, memory 13 before a double gives (13+7)/8*8 = 16. The struct size is then
// rounded to the largest alignment: an int then a char[1] reaches 5 and rounds to 8.
TEST(FtdDictionary, WireFormIsTheMembersPackedInOrder)
{
	for (const CFieldDescribe *d : AllDescribers()) {
		SCOPED_TRACE(d->m_szName);
		int wire = 0, memory = 0, maxAlign = 1;
		// ASSERT leaves the test at the first describer with no members, before any offsets are
		// checked.
		ASSERT_GT(d->m_nTotalMember, 0);
		for (int i = 0; i < d->m_nTotalMember; i++) {
			const TMemberDesc &m = d->m_MemberDesc[i];
			int align = NaturalAlignment(m);
			memory = (memory + align - 1) / align * align;
			EXPECT_EQ(m.nStreamOffset, wire) << m.szName;
			EXPECT_EQ(m.nStructOffset, memory) << m.szName;
			wire += m.nSize;
			memory += m.nSize;
			if (align > maxAlign)
				maxAlign = align;
		}
		EXPECT_EQ(d->m_nStreamSize, wire);
		EXPECT_EQ(d->m_nStructSize, (memory + maxAlign - 1) / maxAlign * maxAlign);
		EXPECT_STREQ(d->m_szName + strlen(d->m_szName) - 5, "Field");
		EXPECT_EQ(strncmp(d->m_szName, "CFTD", 4), 0);
	}
}

// The wire form drops padding, so it can never exceed the struct size. The two are equal exactly
// in the records that need no padding.
TEST(FtdDictionary, WireSizeBelowMemorySizeIn179Records)
{
	int below = 0;
	for (const CFieldDescribe *d : AllDescribers()) {
		EXPECT_LE(d->m_nStreamSize, d->m_nStructSize) << d->m_szName;
		if (d->m_nStreamSize < d->m_nStructSize)
			below++;
	}
	EXPECT_EQ(below, 179);
}

// Names are grouped by field ID in registration order. 358 keys for 359 records, with every key
// but 0x4022 holding one name, leaves exactly two records sharing 0x4022.
TEST(FtdDictionary, OnlyFieldId0x4022IsShared)
{
	std::map<int, std::vector<std::string>> byId;
	for (const CFieldDescribe *d : AllDescribers())
		byId[d->m_FieldID].push_back(d->m_szName);
	EXPECT_EQ(byId.size(), 358u);
	for (const auto &entry : byId) {
		if (entry.first == 0x4022) {
			// Registration puts the query condition first.
			EXPECT_EQ(entry.second, (std::vector<std::string>{"CFTDQrySecAgentTradeInfoField",
									"CFTDUserSystemInfoField"}));
		} else {
			EXPECT_EQ(entry.second.size(), 1u) << std::hex << entry.first;
		}
	}
}

// A family is pushed only when it differs from the previous record's. A family that came back
// after another would appear twice, so matching fifteen distinct values proves each family is
// registered as one run. Descents are recorded only inside a run, as (previous, current) pairs.
// The i-1 index is reached only when families is non-empty, so i > 0.
TEST(FtdDictionary, RegistersByFamilyThenFieldIdWithTheKnownExceptions)
{
	std::vector<int> families;
	std::vector<std::pair<int, int>> descents;
	for (int i = 0; i < FTD_RECORD_TYPE_COUNT; i++) {
		const CFieldDescribe *d = FTDFieldDescribes[i];
		if (families.empty() || families.back() != Family(d))
			families.push_back(Family(d));
		else if (d->m_FieldID < FTDFieldDescribes[i - 1]->m_FieldID)
			descents.push_back({FTDFieldDescribes[i - 1]->m_FieldID, d->m_FieldID});
	}
	EXPECT_EQ(families, (std::vector<int>{0x10, 0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
					      0x08, 0x24, 0x25, 0x28, 0x30, 0x40}));
	// Every place where the order steps back: 0x1010-0x1013 before 0x1006, 0x070C after
	// 0x071D, 0x2449 after 0x245A, 0x248A before 0x2489, 0x250B-0x250C before 0x2509,
	// 0x401E and 0x401D before 0x401B.
	EXPECT_EQ(descents, (std::vector<std::pair<int, int>>{{0x1013, 0x1006},
							       {0x071D, 0x070C},
							       {0x245A, 0x2449},
							       {0x248A, 0x2489},
							       {0x250C, 0x2509},
							       {0x401E, 0x401D},
							       {0x401D, 0x401B}}));
	// Index 0 is the Dissemination record, which also places it in family 0x10, the first in the
	// list above.
	EXPECT_EQ(FTDFieldDescribes[0], &CFTDDisseminationField::m_Describe);
	EXPECT_EQ(FTDFieldDescribes[FTD_RECORD_TYPE_COUNT - 1]->m_FieldID, 0x4039);

	// Linear search of the registry, returning -1 for a describer that is not registered.
	auto indexOf = [](const CFieldDescribe *d) {
		for (int i = 0; i < FTD_RECORD_TYPE_COUNT; i++) {
			if (FTDFieldDescribes[i] == d)
				return i;
		}
		return -1;
	};
	// Family 0x10 comes first and holds 18 records, so indices 0 to 17 are its records and RspInfo
	// is the first record after them.
	EXPECT_EQ(indexOf(&CFTDRspInfoField::m_Describe), 18);  // after the 18 of family 0x10
	EXPECT_EQ(indexOf(&CFTDQrySettlementInfoField::m_Describe),
		  indexOf(&CFTDQrySyncDepositField::m_Describe) + 1);
	EXPECT_EQ(indexOf(&CFTDMarginModelField::m_Describe) + 2,
		  indexOf(&CFTDEWarrantOffsetField::m_Describe));
}

// Strict comparisons keep the first registered record on a tie. That is why the 4-byte minimum is
// checked separately on QryFrontStatus, since narrowest may be another 4-byte record.
TEST(FtdDictionary, ExtremesStayWithinTheDescriberCapacity)
{
	const CFieldDescribe *most = nullptr, *widest = nullptr, *narrowest = nullptr;
	const CFieldDescribe *longestName = nullptr, *longestComment = nullptr;
	int oneMember = 0, largestMember = 0, longestMemberName = 0;
	std::string largestMemberName;
	for (const CFieldDescribe *d : AllDescribers()) {
		if (most == nullptr || d->m_nTotalMember > most->m_nTotalMember)
			most = d;
		if (widest == nullptr || d->m_nStreamSize > widest->m_nStreamSize)
			widest = d;
		if (narrowest == nullptr || d->m_nStreamSize < narrowest->m_nStreamSize)
			narrowest = d;
		if (longestName == nullptr || strlen(d->m_szName) > strlen(longestName->m_szName))
			longestName = d;
		if (longestComment == nullptr ||
		    strlen(d->m_szComment) > strlen(longestComment->m_szComment))
			longestComment = d;
		if (d->m_nTotalMember == 1)
			oneMember++;
		for (int i = 0; i < d->m_nTotalMember; i++) {
			const TMemberDesc &m = d->m_MemberDesc[i];
			if (m.nSize > largestMember) {
				largestMember = m.nSize;
				largestMemberName = m.szName;
			}
			// std::max<int> converts strlen's size_t so both arguments share one type.
			longestMemberName = std::max<int>(longestMemberName, strlen(m.szName));
		}
	}
	EXPECT_STREQ(most->m_szName, "CFTDErrorConditionalOrderField");
	EXPECT_EQ(most->m_nTotalMember, 65);
	EXPECT_EQ(oneMember, 28);
	EXPECT_STREQ(widest->m_szName, "CFTDRspGenUserCaptchaField");
	EXPECT_EQ(widest->m_nStreamSize, 2592);
	EXPECT_EQ(largestMemberName, "CaptchaInfo");
	EXPECT_EQ(largestMember, 2561);
	EXPECT_EQ(narrowest->m_nStreamSize, 4);
	EXPECT_EQ(CFTDQryFrontStatusField::m_Describe.m_nStreamSize, 4);
	EXPECT_STREQ(longestName->m_szName, "CFTDQryInvestorPositionCombineDetailField");
	EXPECT_EQ(strlen(longestName->m_szName), 41u);
	EXPECT_STREQ(longestComment->m_szName, "CFTDNotifySyncKeyField");
	EXPECT_EQ(strlen(longestComment->m_szComment), 44u);
	EXPECT_EQ(longestMemberName, 30);
}

// insert().second is false when a name repeats inside one record. kinds gathers every distinct
// (type, size) pair a member name takes across all records, and 641 distinct names are expected.
TEST(FtdDictionary, MemberNamesKeepOneTypeButForThreeKnownCases)
{
	std::map<std::string, std::set<std::pair<int, int>>> kinds;
	for (const CFieldDescribe *d : AllDescribers()) {
		std::set<std::string> inRecord;
		for (int i = 0; i < d->m_nTotalMember; i++) {
			const TMemberDesc &m = d->m_MemberDesc[i];
			EXPECT_TRUE(inRecord.insert(m.szName).second) << d->m_szName << " " << m.szName;
			kinds[m.szName].insert({m.nType, m.nSize});
		}
	}
	EXPECT_EQ(kinds.size(), 641u);
	std::set<std::string> mixed;
	for (const auto &k : kinds) {
		if (k.second.size() > 1)
			mixed.insert(k.first);
	}
	EXPECT_EQ(mixed, (std::set<std::string>{"BankSerial", "CustomerName", "FutureAccount"}));
	EXPECT_EQ(kinds["BankSerial"], (std::set<std::pair<int, int>>{{MT_CHARS, 13}, {MT_INT, 4}}));
	EXPECT_EQ(kinds["CustomerName"],
		  (std::set<std::pair<int, int>>{{MT_CHARS, 51}, {MT_CHARS, 161}}));
	EXPECT_EQ(kinds["FutureAccount"],
		  (std::set<std::pair<int, int>>{{MT_CHARS, 13}, {MT_CHARS, 22}}));
}

// The thirty types whose members their own DescribeMembers lists, with the member counts
// and wire sizes stated for them.
TEST(FtdDictionary, SelfDescribedTypesHaveTheirMemberCountsAndWireSizes)
{
	// One expected row: the describer, its field ID, member count and wire size.
	struct Case {
		const CFieldDescribe *describer;
		int fieldId, members, wire;
	};
	const Case cases[] = {
		{&CFTDReqOpenAccountField::m_Describe, 0x2801, 45, 947},
		{&CFTDReqCancelAccountField::m_Describe, 0x2803, 45, 947},
		{&CFTDReqChangeAccountField::m_Describe, 0x2805, 41, 950},
		{&CFTDReqTransferField::m_Describe, 0x2807, 44, 842},
		{&CFTDRspTransferField::m_Describe, 0x2808, 46, 927},
		{&CFTDReqRepealField::m_Describe, 0x280F, 51, 873},
		{&CFTDRspRepealField::m_Describe, 0x2810, 53, 958},
		{&CFTDReqQueryAccountField::m_Describe, 0x2819, 37, 679},
		{&CFTDRspQueryAccountField::m_Describe, 0x281A, 39, 695},
		{&CFTDRspFutureSignInField::m_Describe, 0x2824, 25, 571},
		{&CFTDRspFutureSignOutField::m_Describe, 0x2826, 23, 313},
		{&CFTDReqQueryTradeResultBySerialField::m_Describe, 0x2827, 27, 597},
		{&CFTDRspQueryTradeResultBySerialField::m_Describe, 0x2828, 26, 553},
		{&CFTDForQuoteField::m_Describe, 0x081B, 23, 366},
		{&CFTDInputQuoteField::m_Describe, 0x081F, 23, 258},
		{&CFTDQuoteField::m_Describe, 0x0821, 50, 608},
		{&CFTDQuoteActionField::m_Describe, 0x0822, 27, 388},
		{&CFTDExchangeQuoteField::m_Describe, 0x0824, 34, 344},
		{&CFTDCombActionField::m_Describe, 0x0853, 30, 397},
		{&CFTDOptionSelfCloseField::m_Describe, 0x0882, 40, 497},
		{&CFTDOptionSelfCloseActionField::m_Describe, 0x0883, 27, 388},
		{&CFTDExchangeOptionSelfCloseField::m_Describe, 0x0885, 26, 259},
		{&CFTDMarketDataField::m_Describe, 0x2406, 23, 226},
		{&CFTDInvestorPositionDetailField::m_Describe, 0x2451, 29, 267},
		{&CFTDParkedOrderField::m_Describe, 0x2473, 35, 361},
		{&CFTDParkedOrderActionField::m_Describe, 0x2474, 22, 297},
		{&CFTDErrOrderField::m_Describe, 0x2488, 32, 346},
		{&CFTDErrorConditionalOrderField::m_Describe, 0x248A, 65, 720},
		{&CFTDErrOrderActionField::m_Describe, 0x2490, 31, 485},
		{&CFTDInvestorProductGroupMarginField::m_Describe, 0x250E, 29, 263},
	};
	// SCOPED_TRACE tags every failure with the record's name.
	for (const Case &c : cases) {
		SCOPED_TRACE(c.describer->m_szName);
		EXPECT_EQ(c.describer->m_FieldID, c.fieldId);
		EXPECT_EQ(c.describer->m_nTotalMember, c.members);
		EXPECT_EQ(c.describer->m_nStreamSize, c.wire);
	}
	// Spelled as the protocol spells it, beside the quote's BrokerQuoteSeq.
	const CFieldDescribe &forQuote = CFTDForQuoteField::m_Describe;
	// Once found is true, || stops calling strcmp for the remaining members.
	bool found = false;
	for (int i = 0; i < forQuote.m_nTotalMember; i++)
		found = found || strcmp(forQuote.m_MemberDesc[i].szName, "BrokerForQutoSeq") == 0;
	EXPECT_TRUE(found);
}
