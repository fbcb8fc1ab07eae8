// Single records: their wire form to the byte, their memory layout, their descriptions, and
// conversion of every record type there and back.
#include <stddef.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvexFtdcFields.h"
#include "datastruct/FieldIterator.h"
#include "datastruct/FieldSet.h"
#include "ftddata/FtdCodec.h"
#include "ftddata/FtdData.h"
#include "support/Hex.h"

namespace {

// The wire form by the describer; the record's straight-line converter must give the same.
std::vector<unsigned char> Encode(const CFieldDescribe &d, const void *record)
{
	// The describer's conversion writes exactly m_nStreamSize bytes, so the vector is sized to
	// match and the comparison below sees every byte it wrote.
	std::vector<unsigned char> wire(d.m_nStreamSize);
	d.StructToStream(static_cast<const char *>(record), reinterpret_cast<char *>(wire.data()));
	// A second zero-filled buffer of the same size takes the straight-line converter's output. If
	// no entry of FTDFieldCodecs points at this describer, it stays all zeros and the check below
	// compares zeros against the describer's bytes.
	std::vector<unsigned char> straight(d.m_nStreamSize);
	// Each codec whose pDescribe is this very describer writes into the same buffer in turn, so
	// the match is by address, not by name or field id.
	for (const TFTDFieldCodec &codec : FTDFieldCodecs) {
		if (codec.pDescribe == &d)
			codec.StructToStream(static_cast<const char *>(record), reinterpret_cast<char *>(straight.data()));
	}
	// The record's name tags a mismatch, so inside a loop over many records the failure names the
	// one that differs.
	EXPECT_EQ(straight, wire) << d.m_szName;
	// Returns the describer's bytes, so a caller's expected hex is checked against that form even
	// when the two converters disagree.
	return wire;
}

// Linear search by exact name over the first m_nTotalMember descriptions; returns null when no
// member has that name.
const TMemberDesc *Member(const CFieldDescribe &d, const char *name)
{
	for (int i = 0; i < d.m_nTotalMember; i++) {
		if (strcmp(d.m_MemberDesc[i].szName, name) == 0)
			return &d.m_MemberDesc[i];
	}
	return nullptr;
}

// Copies the text without its terminating zero, so it compares directly with a FromHex result of
// the same length.
std::vector<unsigned char> Bytes(const char *text)
{
	return std::vector<unsigned char>(text, text + strlen(text));
}

}  // namespace

TEST(FtdRecord, FieldIdZeroIsAnOrdinaryFieldFoundByAReader)
{
	// An Exchange record (id 0x0001, 71 bytes of zeros) and then a RspInfo record: id 0x0000,
	// length 85 (0x0055), ErrorID 258 big-endian, "Bad" and 78 zero bytes of ErrorMsg.
	std::string hex = "0001 0047" + std::string(71 * 2, '0') + "0000 0055 00000102 426164" +
			  std::string(78 * 2, '0');
	// The body holds two records back to back, each a 4-byte header of id and length followed by
	// its payload.
	std::vector<unsigned char> body = FromHex(hex);
	// 4 + 71 for the Exchange record and 4 + 85 for RspInfo: 164 bytes.
	ASSERT_EQ(body.size(), 4u + 71 + 4 + 85);

	CFieldSet set;
	set.SetData(reinterpret_cast<char *>(body.data()), static_cast<int>(body.size()));
	CFTDRspInfoField info;
	// Filling with 0x7f makes any member the reader leaves unwritten show up as a wrong value.
	memset(&info, 0x7f, sizeof(info));
	// The reader has to step over the first record (id 1) to reach id 0; it returns that record's
	// wire length, 85.
	EXPECT_EQ(set.GetSingleField(&CFTDRspInfoField::m_Describe, &info), 85);
	EXPECT_EQ(info.ErrorID, 258);
	EXPECT_STREQ(info.ErrorMsg, "Bad");
	EXPECT_EQ(CFTDRspInfoField::m_Describe.m_FieldID, 0);
}

TEST(FtdRecord, RspInfoIs85BytesOnTheWireAnd88InMemory)
{
	CFTDRspInfoField info;
	// Zeroing first makes every ErrorMsg byte after "x" zero, so the encoded tail is predictable.
	memset(&info, 0, sizeof(info));
	info.ErrorID = -1;
	strcpy(info.ErrorMsg, "x");
	// ErrorID -1 is ffffffff; 'x' is 0x78; 80 zero bytes complete ErrorMsg.
	EXPECT_EQ(Encode(CFTDRspInfoField::m_Describe, &info),
		  FromHex("ffffffff 78" + std::string(80 * 2, '0')));
	// 4 bytes of ErrorID plus 81 of ErrorMsg give 85 on the wire; in memory the size rounds up to
	// 88, a multiple of the int's 4-byte alignment.
	EXPECT_EQ(CFTDRspInfoField::m_Describe.m_nStreamSize, 85);
	EXPECT_EQ(sizeof(CFTDRspInfoField), 88u);
	EXPECT_EQ(CFTDRspInfoField::m_Describe.m_nStructSize, 88);
}

TEST(FtdRecord, DisseminationIsSixBytesWithSequenceNoAtWireByteTwo)
{
	CFTDDisseminationField d;
	d.SequenceSeries = 0x0102;
	d.SequenceNo = 0x0a0b0c0d;
	// short 0x0102 then int 0x0a0b0c0d, both big-endian, no gap between them.
	EXPECT_EQ(Encode(CFTDDisseminationField::m_Describe, &d), FromHex("0102 0a0b0c0d"));
	// In memory SequenceNo is aligned to 4, leaving two padding bytes after the short; the wire
	// form has no gap, so its stream offset is 2.
	EXPECT_EQ(offsetof(CFTDDisseminationField, SequenceNo), 4u);
	EXPECT_EQ(CFTDDisseminationField::m_Describe.m_MemberDesc[1].nStreamOffset, 2);
	// 2 + 2 padding + 4 = 8 bytes in memory against 6 on the wire.
	EXPECT_EQ(CFTDDisseminationField::m_Describe.m_nStructSize, 8);
}

TEST(FtdRecord, ReqUserLoginHasNoGapsSoWireSizeEqualsMemorySize)
{
	EXPECT_EQ(CFTDReqUserLoginField::m_Describe.m_nStreamSize, 228);
	EXPECT_EQ(CFTDReqUserLoginField::m_Describe.m_nStructSize, 228);
	// The public login struct and the internal record have the same size, 228.
	EXPECT_EQ(sizeof(COrvexFtdcReqUserLoginField), 228u);
	EXPECT_EQ(CFTDReqUserLoginField::m_Describe.m_FieldID, 0x1002);
}

TEST(FtdRecord, BrokerEncodesIsActiveRightAfterBrokerName)
{
	CFTDBrokerField broker;
	memset(&broker, 0, sizeof(broker));
	strcpy(broker.BrokerID, "9999");
	strcpy(broker.BrokerAbbr, "AB");
	strcpy(broker.BrokerName, "Broker");
	broker.IsActive = 1;
	std::vector<unsigned char> wire = Encode(CFTDBrokerField::m_Describe, &broker);
	ASSERT_EQ(wire.size(), 105u);
	// BrokerID "9999" and its terminating zero fill the first 5 bytes.
	EXPECT_EQ(std::vector<unsigned char>(wire.begin(), wire.begin() + 5), FromHex("3939393900"));
	// BrokerAbbr starts at wire byte 11, so BrokerID takes 11 bytes; the member table lists the
	// same offset.
	EXPECT_EQ(std::vector<unsigned char>(wire.begin() + 11, wire.begin() + 14), FromHex("414200"));
	// BrokerName starts at byte 20, so BrokerAbbr takes 9 bytes.
	EXPECT_EQ(std::vector<unsigned char>(wire.begin() + 20, wire.begin() + 27), FromHex("42726f6b657200"));
	// IsActive is the last 4 wire bytes, 101 to 104, holding 1 big-endian.
	EXPECT_EQ(std::vector<unsigned char>(wire.begin() + 101, wire.end()), FromHex("00000001"));
	// In memory IsActive sits at 104: BrokerName ends at 101 and the int is aligned up to the next
	// multiple of 4.
	EXPECT_EQ(offsetof(CFTDBrokerField, IsActive), 104u);
}

TEST(FtdRecord, ExchangeRatePacksItsDoublesAfterFourByteCurrencies)
{
	CFTDExchangeRateField rate;
	memset(&rate, 0, sizeof(rate));
	strcpy(rate.BrokerID, "1");
	strcpy(rate.FromCurrencyID, "USD");
	rate.FromCurrencyUnit = 1.0;
	strcpy(rate.ToCurrencyID, "CNY");
	rate.ExchangeRate = 6.5;
	// "1" and 10 zeros; "USD\0"; 1.0 = 3ff0000000000000; "CNY\0"; 6.5 = 401a000000000000.
	EXPECT_EQ(Encode(CFTDExchangeRateField::m_Describe, &rate),
		  FromHex("31 00000000000000000000 55534400 3ff0000000000000 434e5900 401a000000000000"));
	// On the wire BrokerID's 11 bytes and FromCurrencyID's 4 put the double at 15, as the member
	// table lists below; in memory it is aligned up to 16.
	EXPECT_EQ(offsetof(CFTDExchangeRateField, FromCurrencyUnit), 16u);
}

TEST(FtdRecord, CommPhaseShortLiesAtWireByteNine)
{
	CFTDCommPhaseField phase;
	memset(&phase, 0, sizeof(phase));
	// TradingDay takes 9 bytes: the 8 digits and a zero.
	strcpy(phase.TradingDay, "20240102");
	phase.CommPhaseNo = 0x1234;
	strcpy(phase.SystemID, "S");
	std::vector<unsigned char> wire = Encode(CFTDCommPhaseField::m_Describe, &phase);
	// "20240102\0", then 0x1234 big-endian, then "S" and 20 zeros.
	EXPECT_EQ(wire, FromHex("323032343031303200 1234 53" + std::string(20 * 2, '0')));
	// In memory the short is aligned to 2, so it lands at 10 after one padding byte, and SystemID
	// follows directly at 12.
	EXPECT_EQ(offsetof(CFTDCommPhaseField, CommPhaseNo), 10u);
	EXPECT_EQ(offsetof(CFTDCommPhaseField, SystemID), 12u);
}

TEST(FtdRecord, MemberPositionsOfSelectedRecords)
{
	// Each case names a describer, a member looked up by name, and the member's expected wire
	// offset.
	struct Case {
		const CFieldDescribe *describer;
		const char *member;
		int wireOffset;
	};
	const Case cases[] = {
		{&CFTDSettlementRefField::m_Describe, "SettlementID", 9},
		{&CFTDInputQuoteField::m_Describe, "AskPrice", 84},
		{&CFTDInputQuoteField::m_Describe, "MacAddress", 237},
		{&CFTDBrokerField::m_Describe, "BrokerAbbr", 11},
		{&CFTDBrokerField::m_Describe, "BrokerName", 20},
		{&CFTDExchangeRateField::m_Describe, "FromCurrencyUnit", 15},
		{&CFTDInputOrderField::m_Describe, "VolumeCondition", 118},
		{&CFTDInputOrderField::m_Describe, "MinVolume", 119},
		{&CFTDQryUserSessionField::m_Describe, "SessionID", 4},
		{&CFTDQryUserSessionField::m_Describe, "BrokerID", 8},
		{&CFTDQryUserSessionField::m_Describe, "UserID", 19},
		{&CFTDReqUserLoginField::m_Describe, "ClientIPPort", 224},
		{&CFTDTransferQryDetailRspField::m_Describe, "FutureAccount", 40},
		{&CFTDTransferQryDetailRspField::m_Describe, "BankSerial", 62},
		{&CFTDCombInstrumentGuardField::m_Describe, "GuarantRatio", 42},
		{&CFTDCombInstrumentGuardField::m_Describe, "ExchangeID", 50},
		{&CFTDMarketDataBestPriceField::m_Describe, "BidVolume1", 8},
		{&CFTDMarketDataBestPriceField::m_Describe, "AskPrice1", 12},
		{&CFTDMarketDataBestPriceField::m_Describe, "AskVolume1", 20},
		{&CFTDTradingNoticeField::m_Describe, "SequenceSeries", 25},
		{&CFTDTradingNoticeInfoField::m_Describe, "SequenceSeries", 534},
		{&CFTDQryBulletinField::m_Describe, "BulletinID", 9},
		{&CFTDQryBulletinField::m_Describe, "SequenceNo", 13},
		{&CFTDQryBulletinField::m_Describe, "NewsType", 17},
		{&CFTDQryBulletinField::m_Describe, "NewsUrgency", 20},
		{&CFTDReqRepealField::m_Describe, "PlateRepealSerial", 10},
		{&CFTDReqRepealField::m_Describe, "FutureRepealSerial", 27},
		{&CFTDReqRepealField::m_Describe, "TradeCode", 31},
	};
	// ASSERT_NE stops the test on a name not found, before the null is dereferenced.
	for (const Case &c : cases) {
		const TMemberDesc *m = Member(*c.describer, c.member);
		ASSERT_NE(m, nullptr) << c.member;
		EXPECT_EQ(m->nStreamOffset, c.wireOffset) << c.describer->m_szName << "." << c.member;
	}
	// Memory offsets differ from the wire ones here: MinVolume is at 119 on the wire but at 120 in
	// memory, after VolumeCondition's single byte and one padding byte.
	EXPECT_EQ(offsetof(CFTDInputOrderField, VolumeCondition), 118u);
	EXPECT_EQ(offsetof(CFTDInputOrderField, MinVolume), 120u);
	// BankSerial was already found by the loop above, so the lookup is used directly.
	EXPECT_EQ(Member(CFTDTransferQryDetailRspField::m_Describe, "BankSerial")->nType, MT_INT);
	EXPECT_EQ(CFTDCombInstrumentGuardField::m_Describe.m_nStreamSize, 59);
	EXPECT_EQ(CFTDQryBulletinField::m_Describe.m_nStreamSize, 21);
	// Whole-record sizes: where stream and struct sizes differ, as 159 against 160 or 131 against
	// 136, the difference is padding present only in memory.
	EXPECT_EQ(CFTDOrderField::m_Describe.m_nTotalMember, 63);
	EXPECT_EQ(CFTDOrderField::m_Describe.m_nStreamSize, 635);
	EXPECT_EQ(CFTDQuoteField::m_Describe.m_nStreamSize, 608);
	EXPECT_EQ(CFTDUserSessionField::m_Describe.m_nStreamSize, 159);
	EXPECT_EQ(CFTDUserSessionField::m_Describe.m_nStructSize, 160);
	EXPECT_EQ(CFTDVerifyCustInfoField::m_Describe.m_nStreamSize, 265);
	EXPECT_EQ(CFTDVerifyCustInfoField::m_Describe.m_nStructSize, 265);
	// Entry 1 of the member table is SettlementID, at wire offset 9, while memory places it at 12.
	EXPECT_EQ(CFTDSettlementRefField::m_Describe.m_MemberDesc[1].nStreamOffset, 9);
	EXPECT_EQ(offsetof(CFTDSettlementRefField, SettlementID), 12u);
	EXPECT_EQ(CFTDBrokerSyncField::m_Describe.m_nTotalMember, 1);
	EXPECT_EQ(CFTDBrokerSyncField::m_Describe.m_nStreamSize, 11);
	EXPECT_EQ(CFTDInstrumentCommissionRateField::m_Describe.m_nStreamSize, 131);
	EXPECT_EQ(CFTDInstrumentCommissionRateField::m_Describe.m_nStructSize, 136);
	// For each of these records the wire and memory sizes must be equal.
	for (const CFieldDescribe *d :
	     {&CFTDExchangeField::m_Describe, &CFTDTradingCodeField::m_Describe,
	      &CFTDSuperUserFunctionField::m_Describe, &CFTDInvestorGroupField::m_Describe,
	      &CFTDInstrumentTradingRightField::m_Describe, &CFTDBrokerUserPasswordField::m_Describe,
	      &CFTDBrokerUserFunctionField::m_Describe})
		EXPECT_EQ(d->m_nStreamSize, d->m_nStructSize) << d->m_szName;

	// The syncing account lacks BizType, so from FrozenSwap on it sits one byte lower.
	EXPECT_EQ(CFTDSyncingTradingAccountField::m_Describe.m_nTotalMember, 48);
	EXPECT_EQ(CFTDSyncingTradingAccountField::m_Describe.m_nStreamSize, 385);
	EXPECT_EQ(Member(CFTDSyncingTradingAccountField::m_Describe, "FrozenSwap")->nStreamOffset,
		  Member(CFTDTradingAccountField::m_Describe, "FrozenSwap")->nStreamOffset - 1);
}

TEST(FtdRecord, InputQuoteTravelsAs262ByteField)
{
	CFTDInputQuoteField quote;
	memset(&quote, 0, sizeof(quote));
	CFieldSet set;
	// Construct, allocate to the maximum, then truncate to zero to get an empty set to append to;
	// AllocField returns where the payload goes, and a null ends the test.
	set.ConstructAllocate(1000, 100);
	set.AllocateMax();
	set.Truncate(0);
	const CFieldDescribe &d = CFTDInputQuoteField::m_Describe;
	char *body = set.AllocField(d.m_FieldID, static_cast<uint16_t>(d.m_nStreamSize));
	ASSERT_NE(body, nullptr);
	d.StructToStream(reinterpret_cast<const char *>(&quote), body);
	// A 4-byte header plus the 258-byte payload makes 262.
	EXPECT_EQ(set.Length(), 262);
	// Field id 0x081f and length 258 (0x0102), big-endian.
	EXPECT_EQ(std::vector<unsigned char>(set.Address(), set.Address() + 4), FromHex("081f0102"));
}

TEST(FtdRecord, ShortQuoteFieldKeepsLeadingMembersAndZeroesTheRest)
{
	// BrokerID (11) and InvestorID (13) only: 24 bytes.
	std::vector<char> wire(24, 0);
	// Only 24 bytes: BrokerID's 11 then InvestorID's 13, each text followed by zeros.
	memcpy(wire.data(), "8888", 4);
	memcpy(wire.data() + 11, "000123", 6);
	CFTDQuoteField quote;
	// The 0x5a fill shows whether the decode clears the members it had no bytes for.
	memset(&quote, 0x5a, sizeof(quote));
	// Passing 24 as the length asks for a decode of a wire form shorter than the record.
	CFTDQuoteField::m_Describe.StreamToStruct(reinterpret_cast<char *>(&quote), wire.data(), 24);
	EXPECT_STREQ(quote.BrokerID, "8888");
	EXPECT_STREQ(quote.InvestorID, "000123");
	// rest begins right after InvestorID's 13 bytes in memory; every byte up to the struct's end,
	// padding included, must be zero.
	const char *rest = reinterpret_cast<const char *>(&quote) + offsetof(CFTDQuoteField, InvestorID) + 13;
	const char *end = reinterpret_cast<const char *>(&quote) + sizeof(quote);
	EXPECT_EQ(std::string(rest, end), std::string(end - rest, '\0'));
}

TEST(FtdRecord, EveryRecordTypeSurvivesEncodingAndDecoding)
{
	// A fixed seed gives each run the same random bytes, so a failure repeats.
	std::mt19937 random(20240102);
	for (int k = 0; k < FTD_RECORD_TYPE_COUNT; k++) {
		const CFieldDescribe &d = *FTDFieldDescribes[k];
		SCOPED_TRACE(d.m_szName);
		// Vectors of doubles give 8-byte alignment; the count rounds m_nStructSize up with room to
		// spare, e.g. 88 becomes 12 doubles, 96 bytes.
		std::vector<double> source(d.m_nStructSize / 8 + 1), target(source.size());
		char *src = reinterpret_cast<char *>(source.data());
		char *dst = reinterpret_cast<char *>(target.data());
		// Only the struct's own bytes are randomised; the spare tail of source stays zero.
		for (int i = 0; i < d.m_nStructSize; i++)
			src[i] = static_cast<char>(random());
		// Sentinels past the wire form and in every byte no member covers: the
		// conversions write each member's own bytes and nothing else.
		std::vector<char> wire(d.m_nStreamSize + 64, '\x5a');
		// The target is filled with 0x5a over its whole length, including the spare bytes past
		// m_nStructSize.
		memset(dst, 0x5a, target.size() * sizeof(double));
		d.StructToStream(src, wire.data());
		d.StreamToStruct(dst, wire.data(), d.m_nStreamSize);
		EXPECT_EQ(std::string(wire.begin() + d.m_nStreamSize, wire.end()), std::string(64, '\x5a'));
		// Marks the bytes each member covers in memory, from nStructOffset for nSize bytes;
		// padding and the spare tail stay unmarked.
		std::vector<bool> covered(target.size() * sizeof(double), false);
		for (int i = 0; i < d.m_nTotalMember; i++) {
			for (int b = 0; b < d.m_MemberDesc[i].nSize; b++)
				covered[d.m_MemberDesc[i].nStructOffset + b] = true;
		}
		for (size_t i = 0; i < covered.size(); i++) {
			if (!covered[i]) {
				// ASSERT stops at the first stray byte, so a broken record reports one failure,
				// not hundreds.
				ASSERT_EQ(dst[i], '\x5a') << "byte " << i;
			}
		}
		for (int i = 0; i < d.m_nTotalMember; i++) {
			const TMemberDesc &m = d.m_MemberDesc[i];
			EXPECT_EQ(memcmp(src + m.nStructOffset, dst + m.nStructOffset, m.nSize), 0)
				<< m.szName;
			// Integers and doubles travel with their bytes reversed; text as it is.
			const char *w = wire.data() + m.nStreamOffset;
			for (int b = 0; b < m.nSize; b++) {
				// For MT_CHARS, wire byte b is source byte b; for any other type it is source byte
				// nSize - 1 - b, so a 4-byte member's byte 0 on the wire is its byte 3 in memory.
				int from = m.nType == MT_CHARS ? b : m.nSize - 1 - b;
				ASSERT_EQ(w[b], src[m.nStructOffset + from]) << m.szName << " byte " << b;
			}
		}
	}
}

TEST(FtdRecord, DescriptionsAreGb18030)
{
	// From the GB18030 (GB2312) code table: 响 cfec, 应 d3a6, 信 d0c5, 息 cfa2.
	EXPECT_EQ(Bytes(CFTDRspInfoField::m_Describe.m_szComment), FromHex("cfecd3a6d0c5cfa2"));
	// The full-width comma is a3ac; the trade code after it is ASCII.
	const char *withCode[] = {CFTDTransferBankToFutureReqField::m_Describe.m_szComment,
				  CFTDTransferFutureToBankReqField::m_Describe.m_szComment,
				  CFTDTransferQryBankReqField::m_Describe.m_szComment,
				  CFTDTransferQryDetailReqField::m_Describe.m_szComment};
	// The trade codes, in the same order as withCode.
	const char *codes[] = {"202001", "202002", "204002", "204999"};
	for (int i = 0; i < 4; i++) {
		std::string text = withCode[i];
		std::string tail = "\xa3\xacTradeCode=" + std::string(codes[i]);
		// Guards substr against a description shorter than the expected tail.
		ASSERT_GT(text.size(), tail.size());
		EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
	}

	// Counts the records whose description has no byte of 0x80 or above.
	int ascii = 0;
	for (int k = 0; k < FTD_RECORD_TYPE_COUNT; k++) {
		const unsigned char *p =
			reinterpret_cast<const unsigned char *>(FTDFieldDescribes[k]->m_szComment);
		bool allAscii = true;
		// Every character outside ASCII is a lead byte 81-fe and a trail byte 40-fe (not 7f).
		for (; *p != 0; p++) {
			// Bytes below 0x80 are single ASCII characters and are passed one at a time.
			if (*p < 0x80)
				continue;
			allAscii = false;
			// Here *p is at least 0x80, so this rejects only a lead byte of exactly 0x80.
			ASSERT_GE(p[0], 0x81) << FTDFieldDescribes[k]->m_szName;
			ASSERT_TRUE(p[1] >= 0x40 && p[1] <= 0xfe && p[1] != 0x7f)
				<< FTDFieldDescribes[k]->m_szName;
			// Skips the trail byte so the next step starts at the next character; a lead byte
			// right before the terminator fails the trail check first, since p[1] is then 0.
			p++;
		}
		if (allAscii)
			ascii++;
	}
	// Exactly two descriptions are plain ASCII, the two checked by name below.
	EXPECT_EQ(ascii, 2);
	EXPECT_STREQ(CFTDMulticastInstrumentField::m_Describe.m_szComment, "MulticastInstrument");
	EXPECT_STREQ(CFTDQryMulticastInstrumentField::m_Describe.m_szComment, "QryMulticastInstrument");
}

TEST(FtdRecord, SomeRecordTypesShareADescription)
{
	const std::vector<std::vector<const CFieldDescribe *>> groups = {
		{&CFTDInstrumentMarginRateAdjustField::m_Describe, &CFTDInstrumentMarginRateULField::m_Describe},
		{&CFTDLoginInfoField::m_Describe, &CFTDLogoutAllField::m_Describe},
		{&CFTDQryOrderField::m_Describe, &CFTDQryHisOrderField::m_Describe},
		{&CFTDBrokerWithdrawAlgorithmField::m_Describe, &CFTDInvestorWithdrawAlgorithmField::m_Describe},
		{&CFTDTradingAccountPasswordUpdateV1Field::m_Describe,
		 &CFTDTradingAccountPasswordUpdateField::m_Describe},
		{&CFTDQryCombinationLegField::m_Describe, &CFTDQrySyncStatusField::m_Describe},
		{&CFTDQryBrokerUserEventField::m_Describe, &CFTDBrokerUserEventField::m_Describe},
		{&CFTDQryErrOrderActionField::m_Describe, &CFTDErrorConditionalOrderField::m_Describe},
		{&CFTDVerifyFuturePasswordAndCustInfoField::m_Describe,
		 &CFTDDepositResultInformField::m_Describe},
		{&CFTDReqUserAuthMethodField::m_Describe, &CFTDReqGenUserCaptchaField::m_Describe,
		 &CFTDReqGenUserTextField::m_Describe},
	};
	int shared = 0;
	// Each record counts once if any other record has the same description; the break keeps a
	// member of the group of three from counting twice.
	for (int i = 0; i < FTD_RECORD_TYPE_COUNT; i++) {
		for (int j = 0; j < FTD_RECORD_TYPE_COUNT; j++) {
			if (i != j && strcmp(FTDFieldDescribes[i]->m_szComment,
					     FTDFieldDescribes[j]->m_szComment) == 0) {
				shared++;
				break;
			}
		}
	}
	EXPECT_EQ(shared, 21);  // the ten groups above, 2 * 9 + 3
	// Every record in a group must carry the description of the group's first record.
	for (const auto &group : groups) {
		for (const CFieldDescribe *d : group)
			EXPECT_STREQ(d->m_szComment, group[0]->m_szComment) << d->m_szName;
	}
}

TEST(FtdRecord, ReaderPassesOverRecordsOfTheSameShapeButAnotherFieldId)
{
	// Same members, different field ids: 0x081E, then 0x0810.
	CFTDQryExchangeForQuoteField forQuote;
	memset(&forQuote, 0, sizeof(forQuote));
	strcpy(forQuote.ExchangeInstID, "forquote");
	CFTDQryExchangeExecOrderField execOrder;
	memset(&execOrder, 0, sizeof(execOrder));
	strcpy(execOrder.ExchangeInstID, "exec");
	// The two records must have the same wire length, so only the field id tells them apart.
	ASSERT_EQ(CFTDQryExchangeForQuoteField::m_Describe.m_nStreamSize,
		  CFTDQryExchangeExecOrderField::m_Describe.m_nStreamSize);

	CFieldSet set;
	set.ConstructAllocate(1000, 0);
	set.AllocateMax();
	set.Truncate(0);
	const CFieldDescribe *describers[] = {&CFTDQryExchangeForQuoteField::m_Describe,
					      &CFTDQryExchangeExecOrderField::m_Describe};
	const void *records[] = {&forQuote, &execOrder};
	// Appends the quote record first and the exec-order record second, so the reader has to pass
	// over a record of the same length.
	for (int i = 0; i < 2; i++) {
		char *body = set.AllocField(describers[i]->m_FieldID,
					    static_cast<uint16_t>(describers[i]->m_nStreamSize));
		ASSERT_NE(body, nullptr);
		describers[i]->StructToStream(static_cast<const char *>(records[i]), body);
	}
	CFTDQryExchangeExecOrderField found;
	// Finding "exec" shows the reader took the second record by its id, not the first of the same
	// shape.
	EXPECT_EQ(set.GetSingleField(&CFTDQryExchangeExecOrderField::m_Describe, &found),
		  CFTDQryExchangeExecOrderField::m_Describe.m_nStreamSize);
	EXPECT_STREQ(found.ExchangeInstID, "exec");
}

TEST(FtdRecord, PayloadWithZeroBytesTravelsWhole)
{
	CFTDRspApiHandshakeField handshake;
	// The 0x11 fill gives every byte a known value before the payload is written.
	memset(&handshake, 0x11, sizeof(handshake));
	handshake.FrontHandshakeDataLen = 300;
	// Index 0 and every third byte after it are zero, so a conversion that stopped at the first
	// zero would lose the rest; the full 301 bytes are filled and compared, not only
	// FrontHandshakeDataLen of them.
	for (int i = 0; i < 301; i++)
		handshake.FrontHandshakeData[i] = static_cast<char>(i % 3 == 0 ? 0 : i);
	const CFieldDescribe &d = CFTDRspApiHandshakeField::m_Describe;
	std::vector<char> wire(d.m_nStreamSize);
	d.StructToStream(reinterpret_cast<const char *>(&handshake), wire.data());
	CFTDRspApiHandshakeField back;
	memset(&back, 0, sizeof(back));
	d.StreamToStruct(reinterpret_cast<char *>(&back), wire.data(), d.m_nStreamSize);
	EXPECT_EQ(memcmp(back.FrontHandshakeData, handshake.FrontHandshakeData, 301), 0);
	EXPECT_EQ(back.FrontHandshakeDataLen, 300);
	EXPECT_EQ(d.m_nStreamSize, 309);
}
