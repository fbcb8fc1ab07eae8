/*
 * Tests the text datagram format for market data. A record is a kind marker byte, fields each
 * ended by '^', then '~'. Writers filling a CreatePackage buffer are checked byte for byte;
 * readers run on CReceived windows of exact size and are checked for values, widths, unset markers
 * and cursor movement. Doubles go out with three decimals and unset values as the byte 0xFF; they
 * read back as strtod reads them, with magnitudes below 1e-9 turned to zero. Malformed input must
 * be read without leaving the window.
 */
#include <fenv.h>
#include <float.h>
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <xmmintrin.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ftddata/FtdData.h"
#include "support/Hex.h"
#include "udpmdprotocol/UdpMDPackage.h"

namespace {

// A received datagram: the bytes sit in a heap block of exactly their length, so that any
// read beyond the window is caught by the address sanitizer.
class CReceived
{
public:
	// An empty datagram still gets a one-byte block so data() points at real storage; the window
	// given to SetData stays 0 bytes long.
	explicit CReceived(const std::string &bytes) : m_data(bytes.size() == 0 ? 1 : bytes.size())
	{
		memcpy(m_data.data(), bytes.data(), bytes.size());
		m_package.SetData(m_data.data(), static_cast<int>(bytes.size()));
	}
	CUdpMDPackage &Package() { return m_package; }

private:
	std::vector<char> m_data;
	CUdpMDPackage m_package;
};

// Copies the package window into a string, 0xFF bytes included, for exact comparison.
std::string Window(CUdpMDPackage &p)
{
	return std::string(p.Address(), p.Length());
}

// CreatePackage(n) gives a buffer of 1024 + n bytes (see the last test), so writers here get
// exactly 1024.
std::unique_ptr<CUdpMDPackage> NewWriter()
{
	return std::unique_ptr<CUdpMDPackage>(CUdpMDPackage::CreatePackage(0));
}

// Worked out by hand from the field table: 0x60, then each field and '^', then '~'.
// Doubles in "%.3f"; ClosePrice, SettlementPrice and CurrDelta are unset (the byte 0xFF).
const std::string kDepthRecord = std::string("`") + "7^" + "IF2401^" + "3500.200^" + "3490.000^" +
	"3488.600^" + "120000.000^" + "3495.400^" + "3510.000^" + "3480.800^" + "4321^" +
	"1500000000.000^" + "118000.000^" + "\xFF" "^" + "\xFF" "^" + "09:30:01^" + "500^" +
	"3500.000^" + "3^" + "3500.400^" + "5^" + "CFFEX^" + "3839.000^" + "3141.000^" + "0.000^" +
	"\xFF" "^" + "20240115^" + "~";

// Zeroed first so members the record does not carry stay 0. DBL_MAX, positive infinity and NaN all
// write as the unset byte, which gives kDepthRecord its three 0xFF fields.
CFTDDepthMarketDataField GoldenDepth()
{
	CFTDDepthMarketDataField d;
	memset(&d, 0, sizeof(d));
	strcpy(d.InstrumentID, "IF2401");
	d.LastPrice = 3500.2;
	d.PreSettlementPrice = 3490;
	d.PreClosePrice = 3488.6;
	d.PreOpenInterest = 120000;
	d.OpenPrice = 3495.4;
	d.HighestPrice = 3510;
	d.LowestPrice = 3480.8;
	d.Volume = 4321;
	d.Turnover = 1.5e9;
	d.OpenInterest = 118000;
	d.ClosePrice = DBL_MAX;
	d.SettlementPrice = HUGE_VAL; // positive infinity is unset as well
	strcpy(d.UpdateTime, "09:30:01");
	d.UpdateMillisec = 500;
	d.BidPrice1 = 3500;
	d.BidVolume1 = 3;
	d.AskPrice1 = 3500.4;
	d.AskVolume1 = 5;
	strcpy(d.ExchangeID, "CFFEX");
	d.UpperLimitPrice = 3839;
	d.LowerLimitPrice = 3141;
	d.PreDelta = 0;
	d.CurrDelta = NAN;
	strcpy(d.ActionDay, "20240115");
	return d;
}

TEST(UdpMDPackage, LoginRequestIsPrefixIdAndEnd)
{
	auto p = NewWriter();
	// Session id 123 follows the ten-character "0x00003000" text with no separator before it.
	p->makeUserLogin(123);
	// '`' 60, "0x00003000" 30 78 30 30 30 30 33 30 30 30, "123" 31 32 33, '~' 7E
	EXPECT_EQ(ToHex(p->Address(), p->Length()),
		  "60 30 78 30 30 30 30 33 30 30 30 31 32 33 7E");
	// A NUL is kept one byte past the window, outside Length.
	EXPECT_EQ(p->Address()[p->Length()], '\0');
	EXPECT_EQ(p->GetTID(), 0x3000);
	EXPECT_EQ(p->GetTCPSessionID(), 123u);
}

// The id is written as a signed 32-bit value, so 4294967295 appears as "-1", and GetTCPSessionID
// turns -1 back into 4294967295 as unsigned.
TEST(UdpMDPackage, LoginIdAboveIntMaxIsWrittenNegativeAndReadBack)
{
	auto p = NewWriter();
	p->makeUserLogin(4294967295u);
	// the prefix, then "-1" 2D 31, then '~'
	EXPECT_EQ(ToHex(p->Address(), p->Length()), "60 30 78 30 30 30 30 33 30 30 30 2D 31 7E");
	EXPECT_EQ(p->GetTCPSessionID(), 4294967295u);
}

TEST(UdpMDPackage, LoginResponseHasItsOwnPrefixAndNoSessionId)
{
	auto p = NewWriter();
	p->makeRspUserLogin(9);
	// '`', "0x00003001" (last digit 31), "9" 39, '~'
	EXPECT_EQ(ToHex(p->Address(), p->Length()), "60 30 78 30 30 30 30 33 30 30 31 39 7E");
	EXPECT_EQ(p->GetTID(), 0x3001);
	// Only the 0x3000 kind carries a session id; for 0x3001 the reader gives 0.
	EXPECT_EQ(p->GetTCPSessionID(), 0u);
}

// GetTID needs the '`' marker plus the full ten-character prefix to name a login kind, with or
// without '~'. Any other '`' datagram is market data (0xF101), '#' is a quote response (0xF102),
// and anything else, empty included, is 0.
TEST(UdpMDPackage, KindIsTakenFromTheMarkerOrTheFullLoginPrefix)
{
	struct Case
	{
		std::string bytes;
		int tid;
	} cases[] = {
		{"`0x00003000~", 0x3000},
		{"`0x00003000", 0x3000},
		{"`0x00003001~", 0x3001},
		{"`0x00003002~", 0xF101}, // 0x60 but neither login prefix
		{"`0x0000300", 0xF101},   // shorter than a prefix
		{"`", 0xF101},
		{"#~", 0xF102},
		{"A1^~", 0},
		{"", 0},
	};
	for (const Case &c : cases) {
		CReceived r(c.bytes);
		EXPECT_EQ(r.Package().GetTID(), c.tid) << c.bytes;
	}
	// Nine prefix characters are not a login, so no session id is read from it.
	CReceived shortLogin("`0x0000300");
	EXPECT_EQ(shortLogin.Package().GetTCPSessionID(), 0u);
}

TEST(UdpMDPackage, DoubleFieldsAreThreeDecimalsOrTheUnsetByte)
{
	struct Case
	{
		double value;
		const char *hex;
	} cases[] = {
		{1.23456, "31 2E 32 33 35 5E"}, // "1.235^"
		{0.0, "30 2E 30 30 30 5E"},     // "0.000^"
		{-2.5, "2D 32 2E 35 30 30 5E"}, // "-2.500^"
		{DBL_MAX, "FF 5E"},
		{HUGE_VAL, "FF 5E"},
		{NAN, "FF 5E"},
	};
	for (const Case &c : cases) {
		auto p = NewWriter();
		// AllocateMax then Truncate(0) gives an empty window with room behind it, so each set call
		// appends its field.
		p->AllocateMax();
		p->Truncate(0);
		EXPECT_TRUE(p->setDoubleField(c.value));
		EXPECT_EQ(ToHex(p->Address(), p->Length()), c.hex) << c.value;
	}
}

TEST(UdpMDPackage, LongAndStringFieldsEndWithTheSeparator)
{
	auto p = NewWriter();
	p->AllocateMax();
	p->Truncate(0);
	EXPECT_TRUE(p->setLongField(42));
	// 4294967295 is written as "-1", the same signed form the login id uses.
	EXPECT_TRUE(p->setLongField(4294967295u));
	EXPECT_TRUE(p->setStringField("ab"));
	// An empty string adds only the separator, which is why the window ends "^^".
	EXPECT_TRUE(p->setStringField(""));
	EXPECT_EQ(Window(*p), "42^-1^ab^^");
}

TEST(UdpMDPackage, DepthMarketDataRecordIsByteExact)
{
	auto p = NewWriter();
	CFTDDepthMarketDataField d = GoldenDepth();
	// makeMarketData returns the record length, and the '`' marker makes GetTID report 0xF101.
	int length = p->makeMarketData(7, &d);
	EXPECT_EQ(length, static_cast<int>(kDepthRecord.size()));
	EXPECT_EQ(Window(*p), kDepthRecord);
	EXPECT_EQ(p->Address()[p->Length()], '\0');
	EXPECT_EQ(p->GetTID(), 0xF101);
}

// The reader writes only members the record carries: TradingDay, BidPrice2 and AveragePrice keep
// their earlier values. Each 0xFF double reads back as DBL_MAX, whether it was written from
// infinity, DBL_MAX or NaN.
TEST(UdpMDPackage, ReadingTheDepthRecordFillsTheCarriedMembersOnly)
{
	CReceived r(kDepthRecord);
	CFTDDepthMarketDataField d;
	memset(&d, 0, sizeof(d));
	strcpy(d.TradingDay, "KEEP");
	d.BidPrice2 = 42.0;
	d.AveragePrice = 43.0;
	unsigned int sequenceNo = 0;
	// The first field is the sequence number, 7 in kDepthRecord, and the call returns 0.
	EXPECT_EQ(r.Package().getMarketData(sequenceNo, &d), 0);
	EXPECT_EQ(sequenceNo, 7u);
	EXPECT_STREQ(d.InstrumentID, "IF2401");
	EXPECT_EQ(d.LastPrice, 3500.2);
	EXPECT_EQ(d.PreSettlementPrice, 3490.0);
	EXPECT_EQ(d.PreClosePrice, 3488.6);
	EXPECT_EQ(d.PreOpenInterest, 120000.0);
	EXPECT_EQ(d.OpenPrice, 3495.4);
	EXPECT_EQ(d.HighestPrice, 3510.0);
	EXPECT_EQ(d.LowestPrice, 3480.8);
	EXPECT_EQ(d.Volume, 4321);
	EXPECT_EQ(d.Turnover, 1.5e9);
	EXPECT_EQ(d.OpenInterest, 118000.0);
	EXPECT_EQ(d.ClosePrice, DBL_MAX);
	EXPECT_EQ(d.SettlementPrice, DBL_MAX);
	EXPECT_STREQ(d.UpdateTime, "09:30:01");
	EXPECT_EQ(d.UpdateMillisec, 500);
	EXPECT_EQ(d.BidPrice1, 3500.0);
	EXPECT_EQ(d.BidVolume1, 3);
	EXPECT_EQ(d.AskPrice1, 3500.4);
	EXPECT_EQ(d.AskVolume1, 5);
	EXPECT_STREQ(d.ExchangeID, "CFFEX");
	EXPECT_EQ(d.UpperLimitPrice, 3839.0);
	EXPECT_EQ(d.LowerLimitPrice, 3141.0);
	EXPECT_EQ(d.PreDelta, 0.0);
	EXPECT_EQ(d.CurrDelta, DBL_MAX);
	EXPECT_STREQ(d.ActionDay, "20240115");
	EXPECT_STREQ(d.TradingDay, "KEEP");
	EXPECT_EQ(d.BidPrice2, 42.0);
	EXPECT_EQ(d.AveragePrice, 43.0);
}

TEST(UdpMDPackage, ForQuoteResponseIsByteExactAndReadsBack)
{
	CFTDForQuoteRspField f;
	memset(&f, 0, sizeof(f));
	strcpy(f.TradingDay, "20240115");
	strcpy(f.InstrumentID, "IO2401-C-3500");
	strcpy(f.ForQuoteSysID, "FQ0001");
	strcpy(f.ForQuoteTime, "10:15:30");
	strcpy(f.ActionDay, "20240115");
	strcpy(f.ExchangeID, "CFFEX");
	auto p = NewWriter();
	// 56 bytes: '#' and '~' plus 9+14+7+9+9+6 for the six fields with their separators.
	EXPECT_EQ(p->makeForQuoteRsp(&f), 56);
	// '#' 23, then "20240115^" "IO2401-C-3500^" "FQ0001^" "10:15:30^" "20240115^" "CFFEX^",
	// then '~' 7E; letters I 49 O 4F C 43 F 46 Q 51 E 45 X 58, '-' 2D, ':' 3A, '^' 5E
	EXPECT_EQ(ToHex(p->Address(), p->Length()),
		  "23 32 30 32 34 30 31 31 35 5E 49 4F 32 34 30 31 2D 43 2D 33 35 30 30 5E "
		  "46 51 30 30 30 31 5E 31 30 3A 31 35 3A 33 30 5E 32 30 32 34 30 31 31 35 5E "
		  "43 46 46 45 58 5E 7E");
	EXPECT_EQ(p->GetTID(), 0xF102);

	CReceived r(Window(*p));
	CFTDForQuoteRspField back;
	// Filling with 0x55 first shows the reader writes each string's terminator itself.
	memset(&back, 0x55, sizeof(back));
	EXPECT_EQ(r.Package().getForQuoteRsp(&back), 0);
	EXPECT_STREQ(back.TradingDay, "20240115");
	EXPECT_STREQ(back.InstrumentID, "IO2401-C-3500");
	EXPECT_STREQ(back.ForQuoteSysID, "FQ0001");
	EXPECT_STREQ(back.ForQuoteTime, "10:15:30");
	EXPECT_STREQ(back.ActionDay, "20240115");
	EXPECT_STREQ(back.ExchangeID, "CFFEX");
}

TEST(UdpMDPackage, RecordEndingAfterTheInstrumentReadsTheRestAsEmpty)
{
	// Fields past the instrument are missing, so each remaining double or integer reads 0 and each
	// string reads empty, overwriting the 0x33 fill.
	CReceived r("`5^IF2401^~");
	CFTDDepthMarketDataField d;
	memset(&d, 0x33, sizeof(d));
	unsigned int sequenceNo = 0;
	r.Package().getMarketData(sequenceNo, &d);
	EXPECT_EQ(sequenceNo, 5u);
	EXPECT_STREQ(d.InstrumentID, "IF2401");
	EXPECT_EQ(d.LastPrice, 0.0);
	EXPECT_EQ(d.Volume, 0);
	EXPECT_EQ(d.CurrDelta, 0.0);
	EXPECT_STREQ(d.UpdateTime, "");
	EXPECT_STREQ(d.ExchangeID, "");
	EXPECT_STREQ(d.ActionDay, "");
}

TEST(UdpMDPackage, TinyDoublesReadAsZeroAndUnsetFieldsAsTheLargestValue)
{
	// LastPrice 1e-10, PreSettlementPrice exactly 1e-9, PreClosePrice -1e-10, PreOpenInterest
	// unset, then Volume unset.
	std::string record = std::string("`1^X^0.0000000001^0.000000001^-0.0000000001^") + "\xFF" "^" +
		"1^2^3^4^" + "\xFF" "^~";
	// The fields after X run LastPrice, PreSettlementPrice, PreClosePrice, PreOpenInterest,
	// OpenPrice, HighestPrice, LowestPrice, Volume, Turnover. So 1 to 4 land in OpenPrice through
	// Volume and the second 0xFF in Turnover. 1e-10 and -1e-10 fall below 1e-9 and read 0, while
	// 1e-9 itself is kept.
	CReceived r(record);
	CFTDDepthMarketDataField d;
	memset(&d, 0, sizeof(d));
	unsigned int sequenceNo = 0;
	r.Package().getMarketData(sequenceNo, &d);
	EXPECT_EQ(d.LastPrice, 0.0);
	EXPECT_EQ(d.PreSettlementPrice, 1e-9);
	EXPECT_EQ(d.PreClosePrice, 0.0);
	EXPECT_EQ(d.PreOpenInterest, DBL_MAX);
	EXPECT_EQ(d.OpenPrice, 1.0);
	EXPECT_EQ(d.LowestPrice, 3.0);
	EXPECT_EQ(d.Volume, 4);
	EXPECT_EQ(d.Turnover, DBL_MAX);

	// Here the sequence number is unset, and seven 1s lead to an unset Volume. An unset integer
	// reads as INT64_MAX, which cut to 32 bits is 0xFFFFFFFF.
	CReceived unsetInt(std::string("`") + "\xFF" "^X^1^1^1^1^1^1^1^" + "\xFF" "^~");
	unsetInt.Package().getMarketData(sequenceNo, &d);
	EXPECT_EQ(sequenceNo, 0xFFFFFFFFu);
	EXPECT_EQ(static_cast<uint32_t>(d.Volume), 0xFFFFFFFFu);
}

TEST(UdpMDPackage, StringsAreCutToTheirWidths)
{
	std::string instrument35(35, 'A');
	// Twelve 1s fill LastPrice through SettlementPrice, so "123456789" lands in UpdateTime and
	// "EXCHANGE12" in ExchangeID. InstrumentID keeps 30 characters; UpdateTime, ExchangeID and
	// ActionDay keep 8.
	std::string record = "`1^" + instrument35 + "^1^1^1^1^1^1^1^1^1^1^1^1^123456789^1^1^1^1^1^" +
		"EXCHANGE12^1^1^1^1^202401150^~";
	CReceived r(record);
	CFTDDepthMarketDataField d;
	memset(&d, 0, sizeof(d));
	unsigned int sequenceNo = 0;
	r.Package().getMarketData(sequenceNo, &d);
	EXPECT_EQ(std::string(d.InstrumentID), std::string(30, 'A'));
	EXPECT_STREQ(d.UpdateTime, "12345678");
	EXPECT_STREQ(d.ExchangeID, "EXCHANGE");
	EXPECT_STREQ(d.ActionDay, "20240115");

	// The quote response cuts TradingDay to 8, InstrumentID to 30 and ForQuoteSysID to 20;
	// ForQuoteTime is missing and reads empty.
	CReceived q("#202401150^" + std::string(40, 'I') + "^" + std::string(25, 'S') + "^~");
	CFTDForQuoteRspField f;
	memset(&f, 0, sizeof(f));
	q.Package().getForQuoteRsp(&f);
	EXPECT_STREQ(f.TradingDay, "20240115");
	EXPECT_EQ(std::string(f.InstrumentID), std::string(30, 'I'));
	EXPECT_EQ(std::string(f.ForQuoteSysID), std::string(20, 'S'));
	EXPECT_STREQ(f.ForQuoteTime, "");
}

// Number texts the record format can carry (no '^', '~' or NUL; 0xFF first is the unset
// mark), each read as the C library reads it: the very bits of strtod, and the value of
// strtoll, under every rounding mode. A field keeps 63 characters.
TEST(UdpMDPackage, NumbersReadToTheBitAsTheCLibraryReadsThem)
{
	const std::string texts[] = {
		// Zeros, signs and the spaces strtod skips.
		"0", "-0", "+0", "0.000", "-0.000", "+1.5", " 1", "\t2.5", "\n3", "\v4", "\f5", "\r6", "  -3.25",
		" +0.5", "+-1", "-+1", "--1", "-", "+", ".", "-.", "",
		// Around the merge rule's 1e-9.
		"1e-9", "0.000000001", "-0.000000001", "0.0000000009999999999", "9.99999999999999e-10",
		"1.0000000000000001e-9", "-9.999999999999999e-10", "1E-9", "0.0000000010000000000000000001",
		// The ends of the doubles: DBL_MAX, the largest text that rounds to it, beyond it;
		// the smallest normal, subnormals, what underflows to zero.
		"1.7976931348623157e308", "1.7976931348623158e308", "1.7976931348623159e308",
		"-1.7976931348623157e308", "179769313486231570000000000000000000000000000000000000000000000", "1e308",
		"1e309", "-1e309", "1e99999", "2.2250738585072014e-308", "2.2250738585072011e-308", "4.9e-324",
		"5e-324", "2.4703282292062328e-324", "2.4703282292062327e-324", "1e-324", "1e-400", "-1e-400",
		// Long mantissas, halfway cases, a field longer than 63 characters.
		"3.14159265358979323846264338327950288419716939937510582097494459",
		"123456789012345678901234567890123456789012345678901234567890123456789",
		"9007199254740993", "9007199254740992.5", "0.30000000000000004", "0.1", "1.00000000000000011102230246251565",
		"0.000000000000000000000000000000000000000000000000000000000001", "00000000012.500",
		// What the feed writes, and exponents.
		"3500.200", "-3500.200", "1500000000.000", "1.e5", ".5", "-.5", "1e5", "1E+05", "1e-05", "1e", "1e+",
		"1e-", "e5", "1.5e3x", "12abc", "abc", "1,5", "1_000",
		// Hexadecimal numbers, infinities and NaNs.
		"0x1p3", "0X1P-2", "-0x1.8p1", "0x", "0xg", "0x.8", "inf", "-inf", "INF", "infinity", "-Infinity",
		"infinit", "nan", "-nan", "NAN", "nan(123)", "nan(abc)", "nan(", "nanx",
		// Integers: the 32-bit and 64-bit ends, overflow, signs.
		"2147483647", "2147483648", "-2147483649", "4294967295", "9223372036854775807",
		"9223372036854775808", "-9223372036854775808", "-9223372036854775809", "99999999999999999999999", "007",
	};
	// The four modes, then the SSE control word alone rounding up (which strtod ignores).
	const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO, -1};
	// The SSE control word is saved so the last round can change only its rounding bits and put it
	// back afterwards.
	const unsigned int sse = _mm_getcsr();
	for (int mode : modes) {
		// For -1 the C rounding mode returns to nearest and only the SSE bits round up, so the
		// reader is checked against strtod under that mixed state too.
		ASSERT_EQ(fesetround(mode == -1 ? FE_TONEAREST : mode), 0);
		if (mode == -1)
			_mm_setcsr((sse & ~_MM_ROUND_MASK) | _MM_ROUND_UP);
		for (const std::string &text : texts) {
			SCOPED_TRACE("\"" + text + "\" rounding mode " + std::to_string(mode));
			// Expected values come from the text cut to 63 characters, which matters for the long
			// pi and integer texts.
			const std::string kept = text.substr(0, 63);
			// The same text twice fills two fields, one for each reader, with the shared cursor
			// moving between them.
			CReceived r(text + "^" + text + "^~");
			int cursor = 0;
			double read = r.Package().getFieldAsDouble(cursor);
			double expected = strtod(kept.c_str(), nullptr);
			// Bits are compared, so -0 against 0 and any NaN sign or payload difference count as
			// mismatches.
			EXPECT_EQ(memcmp(&read, &expected, sizeof(read)), 0) << read << " against " << expected;
			EXPECT_EQ(r.Package().getFieldAsLong(cursor), strtoll(kept.c_str(), nullptr, 10));
		}
	}
	// Both controls are restored so later tests run under the default rounding.
	_mm_setcsr(sse);
	fesetround(FE_TONEAREST);
}

TEST(UdpMDPackage, FieldReadersMoveTheCursorPastEachField)
{
	CReceived r(std::string("12^ab^") + "\xFF" "^" + "\xFF" "^2.5^~");
	CUdpMDPackage &p = r.Package();
	int cursor = 0;
	// Each reader stops just past the '^': "12^" leaves the cursor at 3, the unset byte and its
	// '^' take two bytes each, and "2.5^" brings it to 14.
	EXPECT_EQ(p.getFieldAsLong(cursor), 12);
	EXPECT_EQ(cursor, 3);
	EXPECT_EQ(p.getFieldAsString(cursor), "ab");
	EXPECT_EQ(cursor, 6);
	EXPECT_EQ(p.getFieldAsLong(cursor), INT64_MAX);
	EXPECT_EQ(cursor, 8);
	EXPECT_EQ(p.getFieldAsDouble(cursor), DBL_MAX);
	EXPECT_EQ(cursor, 10);
	EXPECT_EQ(p.getFieldAsDouble(cursor), 2.5);
	EXPECT_EQ(cursor, 14);
	EXPECT_EQ(p.getFieldAsLong(cursor), 0); // on the '~': stays there
	EXPECT_EQ(cursor, 14);
	// Strings behave the same on the '~': empty result, cursor unmoved.
	EXPECT_EQ(p.getFieldAsString(cursor), "");
	EXPECT_EQ(cursor, 14);
}

// Each case also runs getForQuoteRsp, GetTID and GetTCPSessionID on the same bytes, only to
// exercise them within the window.
TEST(UdpMDPackage, MalformedRecordsAreReadInsideTheDatagram)
{
	struct Case
	{
		const char *name;
		std::string bytes;
		unsigned int sequenceNo;
		std::string instrument;
	} cases[] = {
		// 1000 digits: only the first 63 are converted, which overflows to the largest value
		{"over-long number", "`" + std::string(1000, '1') + "^IF^~", 0xFFFFFFFFu, "IF"},
		{"over-long text", "`3^" + std::string(2000, 'B') + "^~", 3, std::string(30, 'B')},
		{"no terminator", "`12^IF2401", 12, ""},
		{"no separator at all", "`" + std::string(3000, '9'), 0, ""},
		{"unset byte last", "`\xFF", 0xFFFFFFFFu, ""},
		{"marker only", "`", 0, ""},
		{"NUL ends the record", std::string("`4^IF", 5) + std::string(1, '\0') + "^ZZ^~", 4, ""},
	};
	for (const Case &c : cases) {
		CReceived r(c.bytes);
		CFTDDepthMarketDataField d;
		memset(&d, 0, sizeof(d));
		// Starting from 99 shows the sequence number is always written. Digits running to the end
		// with no '^' read 0, while a lone trailing 0xFF still reads as unset. "No terminator"
		// loses IF2401 for want of its '^', and after a NUL nothing more is taken.
		unsigned int sequenceNo = 99;
		r.Package().getMarketData(sequenceNo, &d);
		EXPECT_EQ(sequenceNo, c.sequenceNo) << c.name;
		EXPECT_EQ(std::string(d.InstrumentID), c.instrument) << c.name;
		CFTDForQuoteRspField f;
		r.Package().getForQuoteRsp(&f);
		r.Package().GetTID();
		r.Package().GetTCPSessionID();
	}
	// 500 digits follow the login prefix: the first 63 overflow to INT64_MAX, and GetTCPSessionID
	// gives that value cut to unsigned int.
	CReceived login("`0x00003000" + std::string(500, '7'));
	EXPECT_EQ(login.Package().GetTCPSessionID(), static_cast<unsigned int>(INT64_MAX));
}

TEST(UdpMDPackage, WrittenRecordsReadBackRoundedToThreeDecimals)
{
	// Fixed seed so each run checks the same 200 records.
	std::mt19937 random(20240115);
	std::uniform_real_distribution<double> price(-100000.0, 100000.0);
	std::uniform_int_distribution<int> integer(INT32_MIN, INT32_MAX);
	// Anything not below DBL_MAX, NaN included, reads back unset. Otherwise the value goes through
	// "%.3f" and strtod, so -0.0004 becomes "-0.000", then -0.0, then 0.0 through the 1e-9 rule.
	auto expected = [](double v) {
		if (!(v < DBL_MAX))
			return DBL_MAX;
		char text[400];
		snprintf(text, sizeof(text), "%.3f", v);
		double r = strtod(text, nullptr);
		return (r > -1e-9 && r < 1e-9) ? 0.0 : r;
	};
	for (int i = 0; i < 200; i++) {
		CFTDDepthMarketDataField in;
		memset(&in, 0, sizeof(in));
		snprintf(in.InstrumentID, sizeof(in.InstrumentID), "ins%d", i);
		std::string time = "1" + std::to_string(i % 10) + ":0" + std::to_string(i % 7) + ":00";
		strcpy(in.UpdateTime, time.c_str());
		strcpy(in.ExchangeID, ("EX" + std::to_string(i % 5)).c_str());
		strcpy(in.ActionDay, std::to_string(20240000 + i).c_str());
		double *doubles[] = {&in.LastPrice, &in.PreSettlementPrice, &in.PreClosePrice,
				     &in.PreOpenInterest, &in.OpenPrice, &in.HighestPrice, &in.LowestPrice,
				     &in.Turnover, &in.OpenInterest, &in.ClosePrice, &in.SettlementPrice,
				     &in.BidPrice1, &in.AskPrice1, &in.UpperLimitPrice, &in.LowerLimitPrice,
				     &in.PreDelta, &in.CurrDelta};
		// About one value in five is DBL_MAX, mixing unset fields into each record.
		for (double *v : doubles)
			*v = (random() % 5 == 0) ? DBL_MAX : price(random);
		in.PreDelta = 1e-12 * (i % 3); // magnitudes below 1e-9 read back as 0
		in.Volume = integer(random);
		in.UpdateMillisec = integer(random);
		in.BidVolume1 = integer(random);
		in.AskVolume1 = integer(random);

		auto p = NewWriter();
		// Through the int cast the sequence number covers the whole 32-bit range, including values
		// above INT_MAX.
		unsigned int sequenceNo = static_cast<unsigned int>(integer(random));
		ASSERT_GT(p->makeMarketData(sequenceNo, &in), 0);
		CReceived r(Window(*p));
		CFTDDepthMarketDataField out;
		memset(&out, 0, sizeof(out));
		unsigned int backNo = 0;
		r.Package().getMarketData(backNo, &out);
		EXPECT_EQ(backNo, sequenceNo);
		EXPECT_STREQ(out.InstrumentID, in.InstrumentID);
		EXPECT_STREQ(out.UpdateTime, in.UpdateTime);
		EXPECT_STREQ(out.ExchangeID, in.ExchangeID);
		EXPECT_STREQ(out.ActionDay, in.ActionDay);
		EXPECT_EQ(out.Volume, in.Volume);
		EXPECT_EQ(out.UpdateMillisec, in.UpdateMillisec);
		EXPECT_EQ(out.BidVolume1, in.BidVolume1);
		EXPECT_EQ(out.AskVolume1, in.AskVolume1);
		// Each double is found by its offset in the input and read from the same offset of the
		// output, so one loop checks all 17.
		const char *base = reinterpret_cast<const char *>(&in);
		for (double *v : doubles) {
			size_t offset = reinterpret_cast<const char *>(v) - base;
			double got;
			memcpy(&got, reinterpret_cast<const char *>(&out) + offset, sizeof(got));
			EXPECT_EQ(got, expected(*v)) << "record " << i << " offset " << offset;
		}
	}
}

TEST(UdpMDPackage, UnterminatedMembersAreWrittenUpToTheirWidth)
{
	CFTDDepthMarketDataField d = GoldenDepth();
	memset(d.InstrumentID, 'Z', sizeof(d.InstrumentID)); // no terminator at all
	auto p = NewWriter();
	ASSERT_GT(p->makeMarketData(1, &d), 0);
	// With no NUL the writer stops at the member's own size, 31 bytes, so the window starts "`1^",
	// then 31 'Z' and '^'.
	EXPECT_EQ(Window(*p).substr(0, 35), "`1^" + std::string(31, 'Z') + "^");
}

TEST(UdpMDPackage, RecordsThatDoNotFitOrHoldSeparatorsAreRefused)
{
	CFTDDepthMarketDataField huge = GoldenDepth();
	// each "%.3f" of 1e300 is 305 characters: four of them overflow 1024 bytes
	huge.LastPrice = huge.PreSettlementPrice = huge.PreClosePrice = huge.PreOpenInterest = 1e300;
	auto p = NewWriter();
	// A refused record returns -1 and leaves the window empty rather than partly written.
	EXPECT_EQ(p->makeMarketData(1, &huge), -1);
	EXPECT_EQ(p->Length(), 0);

	CFTDDepthMarketDataField separator = GoldenDepth();
	strcpy(separator.InstrumentID, "IF^2401");
	// A '^' inside a string member is refused the same way: -1 and an empty window.
	EXPECT_EQ(p->makeMarketData(1, &separator), -1);
	EXPECT_EQ(p->Length(), 0);

	// a refused record does not spoil the next one
	CFTDDepthMarketDataField good = GoldenDepth();
	EXPECT_EQ(p->makeMarketData(7, &good), static_cast<int>(kDepthRecord.size()));

	// A package built without CreatePackage has no buffer: makeMarketData returns -1 and
	// makeUserLogin writes nothing.
	CUdpMDPackage unbuffered;
	EXPECT_EQ(unbuffered.makeMarketData(1, &good), -1);
	unbuffered.makeUserLogin(1);
	EXPECT_EQ(unbuffered.Length(), 0);
}

TEST(UdpMDPackage, PackageRoutesToTwoAndIsOneWholeFrame)
{
	std::unique_ptr<CUdpMDPackage> p(CUdpMDPackage::CreatePackage(16));
	EXPECT_EQ(p->GetActiveID(), 2);
	// The 16 asked for is added to the 1024-byte body.
	EXPECT_EQ(p->GetBuffer()->Length(), 1024 + 16);
	p->makeUserLogin(1);
	EXPECT_EQ(p->Address(), p->GetBuffer()->Data()); // writers leave no room in front
	// ValidPackage accepts the whole window as one frame, and MakePackage adds nothing, returning
	// 0.
	EXPECT_EQ(p->ValidPackage(), p->Length());
	EXPECT_EQ(p->MakePackage(), 0);
}

} // namespace
