// Market data end to end: subscription lists split over packages, whole records stored and
// delivered as received, partial updates merged and delivered from the store, and the
// store emptied when the session is lost.
#include <gtest/gtest.h>

#include "UserApiHarness.h"
#include "ftddata/FtdData.h"
#include "support/RecordWire.h"

namespace {

// Each update package needs this record first to name its instrument; the fixed time "09:30:01"
// shows up in the merged record.
std::string UpdateTimeRecord(const char *instrument)
{
	CFTDMarketDataUpdateTimeField record;
	memset(&record, 0, sizeof(record));
	strcpy(record.InstrumentID, instrument);
	strcpy(record.UpdateTime, "09:30:01");
	return RecordWire(record);
}

// Field records in a body: (field id, length) in order.
std::vector<std::pair<int, int>> Fields(const std::string &body)
{
	std::vector<std::pair<int, int>> fields;
	// Reads a big-endian two-byte id and two-byte length, then skips 4 + length; for a body of two
	// 31-byte instruments it yields (id, 31) at 0 and 35 and stops at 70, and a trailing piece
	// shorter than four bytes is ignored.
	for (size_t at = 0; at + 4 <= body.size();) {
		int id = (static_cast<unsigned char>(body[at]) << 8) | static_cast<unsigned char>(body[at + 1]);
		int length = (static_cast<unsigned char>(body[at + 2]) << 8) | static_cast<unsigned char>(body[at + 3]);
		fields.emplace_back(id, length);
		at += 4 + static_cast<size_t>(length);
	}
	return fields;
}

class UserApiMarketDataTest : public CUserApiFixture<CHookedSpi>
{
protected:
	// Packages the front received with this transaction id, in arrival order.
	std::vector<TFrontPackage> Sent(uint32_t tid)
	{
		std::vector<TFrontPackage> out;
		for (const TFrontPackage &p : m_front.Received())
			if (p.header.TransactionId == tid)
				out.push_back(p);
		return out;
	}
	static COrvexFtdcDepthMarketDataField Depth(const TUserSpiCall &call)
	{
		COrvexFtdcDepthMarketDataField record;
		// Copies a whole record without zero-filling, so the recorded callback must hold at least
		// sizeof(record) bytes.
		memcpy(&record, call.record.data(), sizeof(record));
		return record;
	}
};

TEST_F(UserApiMarketDataTest, LongListsAreSplitOverPackagesOfTheirType)
{
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	std::vector<std::string> names;
	std::vector<char *> ids;
	for (int i = 0; i < 250; i++)
		names.push_back("IF24" + std::to_string(1000 + i));
	for (std::string &name : names)
		ids.push_back(&name[0]);
	// The null entry still counts among the 250 items.
	ids[3] = nullptr;
	ASSERT_EQ(api->SubscribeMarketData(ids.data(), 250), 0);
	std::vector<COrvexFtdcExchangeField> exchanges(60);
	for (COrvexFtdcExchangeField &e : exchanges) {
		memset(&e, 0, sizeof(e));
		strcpy(e.ExchangeID, "SHFE");
	}
	ASSERT_EQ(api->UnSubscribeMarketDataByExchange(exchanges.data(), 60), 0);
	// A count of zero still sends one package; it is the last request made, so waiting for it lets
	// the earlier packages be counted.
	ASSERT_EQ(api->SubscribeForQuoteRsp(ids.data(), 0), 0);
	ASSERT_TRUE(m_front.WaitUntil([&] { return Sent(0x4409).size() == 1; }));

	// An instrument field is 4 + 31 bytes: 114 fit in the 4000-byte body.
	std::vector<TFrontPackage> instruments = Sent(0x4401);
	ASSERT_EQ(instruments.size(), 3u);
	// 114 + 114 + 22 = 250, each package starting with an instrument field of id 0x2441.
	const size_t expected[] = {114, 114, 22};
	for (size_t i = 0; i < 3; i++) {
		EXPECT_EQ(Fields(instruments[i].body).size(), expected[i]);
		EXPECT_EQ(instruments[i].header.RequestId, 0u);
		EXPECT_EQ(instruments[i].header.SequenceSeries, 0);
		EXPECT_EQ(Fields(instruments[i].body)[0], std::make_pair(0x2441, 31));
	}
	// The null entry went as an empty InstrumentID; its neighbours unchanged.
	EXPECT_EQ(instruments[0].body.substr(3 * 35 + 4, 31), std::string(31, '\0'));
	EXPECT_EQ(instruments[0].body.substr(2 * 35 + 4, 8), "IF241002");
	// An exchange field is 4 + 71 bytes: 53 fit.
	std::vector<TFrontPackage> byExchange = Sent(0x4407);
	// 53 + 7 = 60 exchange records over two packages.
	ASSERT_EQ(byExchange.size(), 2u);
	EXPECT_EQ(Fields(byExchange[0].body).size(), 53u);
	EXPECT_EQ(Fields(byExchange[1].body).size(), 7u);
	EXPECT_EQ(Fields(byExchange[1].body)[0], std::make_pair(0x0001, 71));
	// No item: one package without a field.
	EXPECT_TRUE(Sent(0x4409)[0].body.empty());
}

TEST_F(UserApiMarketDataTest, WholeRecordIsDeliveredAsReceivedAndMergedUpdatesFromTheStore)
{
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	CFTDDepthMarketDataField full;
	memset(&full, 0, sizeof(full));
	strcpy(full.InstrumentID, "IF2401");
	strcpy(full.ExchangeID, "CFFEX");
	// A tiny nonzero LastPrice: the whole record is delivered with 5e-10 intact, while the merged
	// record from the store shows 0.0.
	full.LastPrice = 5e-10;
	full.OpenPrice = 3500.0;
	m_front.SendPackage(0, 0xF101, RecordWire(full));
	// Best prices in order bid price, bid volume, ask price, ask volume, as the merged record
	// checks below show.
	CFTDMarketDataBestPriceField best = {3501.0, 3, 3502.0, 4};
	m_front.SendPackage(0, 0xF103, UpdateTimeRecord("IF2401") + RecordWire(best));
	// An update without its update-time record delivers nothing.
	m_front.SendPackage(0, 0xF103, RecordWire(best));
	SendSyncMarker(m_front, 0);
	ASSERT_TRUE(m_spi.WaitCount("OnRspError", 1));
	std::vector<TUserSpiCall> calls = m_spi.Named("OnRtnDepthMarketData");
	// One call for the whole record and one for the first update; the third package adds none.
	ASSERT_EQ(calls.size(), 2u);
	EXPECT_EQ(Depth(calls[0]).LastPrice, 5e-10);
	COrvexFtdcDepthMarketDataField merged = Depth(calls[1]);
	EXPECT_EQ(merged.LastPrice, 0.0);
	EXPECT_EQ(merged.OpenPrice, 3500.0);
	EXPECT_EQ(merged.BidPrice1, 3501.0);
	EXPECT_EQ(merged.AskVolume1, 4);
	EXPECT_STREQ(merged.UpdateTime, "09:30:01");
	EXPECT_STREQ(merged.ExchangeID, "CFFEX");
}

TEST_F(UserApiMarketDataTest, SessionLossEmptiesTheStore)
{
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	CFTDDepthMarketDataField full;
	memset(&full, 0, sizeof(full));
	strcpy(full.InstrumentID, "IF2401");
	full.BidPrice1 = 3499.0;
	m_front.SendPackage(0, 0xF101, RecordWire(full));
	ASSERT_TRUE(m_spi.WaitCount("OnRtnDepthMarketData", 1));
	m_front.Drop(0);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 2));
	// A last-match update whose first value is the LastPrice checked below.
	CFTDMarketDataLastMatchField last = {3501.0, 1, 2.0, 3.0};
	// The update goes on connection 1, the session made after the drop.
	m_front.SendPackage(1, 0xF103, UpdateTimeRecord("IF2401") + RecordWire(last));
	ASSERT_TRUE(m_spi.WaitCount("OnRtnDepthMarketData", 2));
	COrvexFtdcDepthMarketDataField merged = Depth(m_spi.Named("OnRtnDepthMarketData")[1]);
	EXPECT_EQ(merged.LastPrice, 3501.0);
	// The 3499 bid from before the drop is gone: the merge started from an empty stored record.
	EXPECT_EQ(merged.BidPrice1, 0.0);
}

} // namespace
