// The generated straight-line converters: the describers' wire form to the byte on every
// record type, in both directions and for bodies cut short, and text members terminated
// within their widths when read.
#include <float.h>
#include <stddef.h>
#include <string.h>

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ftddata/FtdCodec.h"
#include "ftddata/FtdData.h"
#include "support/Hex.h"

namespace {

bool IsText(const TMemberDesc &m)
{
	return m.nType == MT_CHARS && m.nSize > 1;
}

// A record's bytes, padded to whole doubles for alignment, every byte set to fill.
std::vector<double> Storage(const CFieldDescribe &d, unsigned char fill)
{
	std::vector<double> storage(static_cast<size_t>(d.m_nStructSize) / 8 + 1);
	memset(storage.data(), fill, storage.size() * sizeof(double));
	return storage;
}

char *Bytes(std::vector<double> &storage)
{
	return reinterpret_cast<char *>(storage.data());
}

// A body as a well-formed peer sends it: any bytes, but a terminator ends every text.
std::string WellFormedBody(const CFieldDescribe &d, std::mt19937 &random)
{
	std::string body(static_cast<size_t>(d.m_nStreamSize), '\0');
	for (char &c : body)
		c = static_cast<char>(random());
	for (int i = 0; i < d.m_nTotalMember; i++) {
		const TMemberDesc &m = d.m_MemberDesc[i];
		if (IsText(m))
			body[static_cast<size_t>(m.nStreamOffset + m.nSize - 1)] = '\0';
	}
	return body;
}

} // namespace

TEST(FieldCodec, TableListsEveryRecordTypeBesideItsDescriber)
{
	for (int k = 0; k < FTD_RECORD_TYPE_COUNT; k++)
		EXPECT_EQ(FTDFieldCodecs[k].pDescribe, FTDFieldDescribes[k]) << k;
}

// Sentinels past the wire form and in the record's padding: both write each member's own
// bytes and nothing else, and agree on all of them.
TEST(FieldCodec, StraightLineConvertersAgreeWithTheDescriberOnEveryRecordType)
{
	std::mt19937 random(20241214);
	for (const TFTDFieldCodec &codec : FTDFieldCodecs) {
		const CFieldDescribe &d = *codec.pDescribe;
		SCOPED_TRACE(d.m_szName);
		std::vector<double> source = Storage(d, 0);
		for (int i = 0; i < d.m_nStructSize; i++)
			Bytes(source)[i] = static_cast<char>(random());
		std::string byTable(static_cast<size_t>(d.m_nStreamSize) + 16, '\x5a');
		std::string byCodec = byTable;
		d.StructToStream(Bytes(source), &byTable[0]);
		codec.StructToStream(Bytes(source), &byCodec[0]);
		ASSERT_EQ(ToHex(byCodec), ToHex(byTable));

		// Whole bodies, then every shorter length (a peer with an older layout) and none.
		const std::string body = WellFormedBody(d, random);
		for (int length = d.m_nStreamSize; length >= 0; length--) {
			std::vector<double> table = Storage(d, 0x5a);
			std::vector<double> straight = Storage(d, 0x5a);
			d.StreamToStruct(Bytes(table), body.data(), length);
			codec.StreamToStruct(Bytes(straight), body.data(), length);
			ASSERT_EQ(memcmp(table.data(), straight.data(), table.size() * sizeof(double)), 0)
				<< "length " << length;
		}
	}
}

TEST(FieldCodec, ReadingTerminatesEveryTextMemberWithinItsWidth)
{
	for (const TFTDFieldCodec &codec : FTDFieldCodecs) {
		const CFieldDescribe &d = *codec.pDescribe;
		SCOPED_TRACE(d.m_szName);
		// A peer that fills every member to its width.
		const std::string body(static_cast<size_t>(d.m_nStreamSize), 'x');
		std::vector<double> record = Storage(d, 0);
		codec.StreamToStruct(Bytes(record), body.data(), d.m_nStreamSize);
		for (int i = 0; i < d.m_nTotalMember; i++) {
			const TMemberDesc &m = d.m_MemberDesc[i];
			const std::string member(Bytes(record) + m.nStructOffset, static_cast<size_t>(m.nSize));
			if (IsText(m))
				EXPECT_EQ(member, std::string(static_cast<size_t>(m.nSize - 1), 'x') + '\0') << m.szName;
			else
				EXPECT_EQ(member, std::string(static_cast<size_t>(m.nSize), 'x')) << m.szName;
		}
	}
}

// Worked out by hand: "20240115" and its NUL; "IF2401" and 25 NULs; "CFFEX" and 4 NULs;
// ExchangeInstID 31 NULs; LastPrice 3500.25 = 0x40AB588000000000 (2^11 * 1.70910644...);
// PreSettlementPrice the largest double 0x7FEFFFFFFFFFFFFF; five zero prices; Volume 4321 =
// 0x10E1; eight zero doubles; "09:30:01" and its NUL; UpdateMillisec 500 = 0x1F4; BidPrice1
// -0.5 = 0xBFE0000000000000; 120 zero bytes of numbers up to ActionDay "20240115" and NUL.
TEST(FieldCodec, DepthMarketDataGoesOutAndComesBackByteExact)
{
	const std::string golden = Hex(
		"323032343031313500" "494632343031" + std::string(25 * 2, '0') + "4346464558" + std::string(4 * 2, '0') +
		std::string(31 * 2, '0') + "40ab588000000000" "7fefffffffffffff" + std::string(5 * 16, '0') +
		"000010e1" + std::string(8 * 16, '0') + "30393a33303a303100" "000001f4" "bfe0000000000000" +
		std::string(120 * 2, '0') + "323032343031313500");
	ASSERT_EQ(golden.size(), 354u);

	CFTDDepthMarketDataField depth;
	memset(&depth, 0, sizeof(depth));
	strcpy(depth.TradingDay, "20240115");
	strcpy(depth.InstrumentID, "IF2401");
	strcpy(depth.ExchangeID, "CFFEX");
	depth.LastPrice = 3500.25;
	depth.PreSettlementPrice = DBL_MAX;
	depth.Volume = 4321;
	strcpy(depth.UpdateTime, "09:30:01");
	depth.UpdateMillisec = 500;
	depth.BidPrice1 = -0.5;
	strcpy(depth.ActionDay, "20240115");
	std::string wire(354, '\x5a');
	FTDStructToStream(depth, &wire[0]);
	EXPECT_EQ(ToHex(wire), ToHex(golden));

	// Cleared first like depth: the padding between members is no member's.
	COrvexFtdcDepthMarketDataField back;
	memset(&back, 0, sizeof(back));
	FTDStreamToStruct(back, golden.data(), static_cast<int>(golden.size()));
	EXPECT_EQ(memcmp(&back, &depth, sizeof(back)), 0);
}

// RspInfo: ErrorID 258 big-endian, then "Bad" and 78 NULs; a body of two bytes holds no
// whole member, so the record is zero.
TEST(FieldCodec, ShortBodiesZeroEverythingFromTheFirstMissingMember)
{
	const std::string golden = Hex("00000102 426164" + std::string(78 * 2, '0'));
	CFTDRspInfoField info;
	memset(&info, 0x7f, sizeof(info));
	FTDStreamToStruct(info, golden.data(), static_cast<int>(golden.size()));
	EXPECT_EQ(info.ErrorID, 258);
	EXPECT_STREQ(info.ErrorMsg, "Bad");
	memset(&info, 0x7f, sizeof(info));
	FTDStreamToStruct(info, golden.data(), 2);
	EXPECT_EQ(std::string(reinterpret_cast<const char *>(&info), sizeof(info)), std::string(sizeof(info), '\0'));

	// SequenceSeries 0x0102 then SequenceNo 0x0A0B0C0D: two bytes carry the short only.
	const std::string dissemination = Hex("0102 0a0b0c0d");
	CFTDDisseminationField d;
	memset(&d, 0x7f, sizeof(d));
	FTDStreamToStruct(d, dissemination.data(), 2);
	EXPECT_EQ(d.SequenceSeries, 0x0102);
	EXPECT_EQ(d.SequenceNo, 0);
	FTDStreamToStruct(d, dissemination.data(), 6);
	EXPECT_EQ(d.SequenceNo, 0x0a0b0c0d);
}
