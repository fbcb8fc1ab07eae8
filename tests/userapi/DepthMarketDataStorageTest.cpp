// The depth market-data store: one record per instrument, whole records copied in with
// their texts bounded and values near zero made 0, partial updates merged by field.
#include <gtest/gtest.h>

#include <float.h>
#include <math.h>
#include <string.h>

#include <string>
#include <vector>

#include "ftdcprotocol/FTDCPackage.h"
#include "userapi/OrvexTopicDepthMarketDataStorage.h"

namespace {

// Builds a record that is all zero except the instrument, exchange and last price. Tests can
// therefore expect 0 or an empty text in every other member. Both texts must fit their members,
// because strcpy does not bound them.
CFTDDepthMarketDataField Depth(const char *instrument, const char *exchange, double last)
{
	CFTDDepthMarketDataField record;
	memset(&record, 0, sizeof(record));
	strcpy(record.InstrumentID, instrument);
	strcpy(record.ExchangeID, exchange);
	record.LastPrice = last;
	return record;
}

// A partial-update package built field by field.
class CPartial
{
public:
	// Reserves a package of the maximum size and prepares it as TID 0xF103 with chain 'L'. Fields
	// then go in through Add.
	CPartial()
	{
		m_package.ConstructAllocate(FTDC_PACKAGE_MAX_SIZE, FTDC_HEADER_LENGTH);
		m_package.PreparePackage(0xF103, 'L', 12);
	}
	template <class T>
	CPartial &Add(const T &record)
	{
		// Reserves a field with the record type's id and wire size, then writes the record into it
		// in wire form. Fields keep the order of the Add calls. Returning *this lets calls chain.
		char *field = m_package.AllocField(T::m_Describe.m_FieldID, static_cast<uint16_t>(T::m_Describe.m_nStreamSize));
		T::m_Describe.StructToStream(reinterpret_cast<const char *>(&record), field);
		return *this;
	}
	CFTDCPackage *Get() { return &m_package; }

private:
	CFTDCPackage m_package;
};

// Merge needs this record to find the instrument; a partial package without it creates nothing.
// The fixed time, 500 ms and action day give tests values to look for.
CFTDMarketDataUpdateTimeField UpdateTime(const char *instrument)
{
	CFTDMarketDataUpdateTimeField record;
	memset(&record, 0, sizeof(record));
	strcpy(record.InstrumentID, instrument);
	strcpy(record.UpdateTime, "09:30:01");
	record.UpdateMillisec = 500;
	strcpy(record.ActionDay, "20240105");
	return record;
}

// Values with a magnitude below 1e-9 become 0: 5e-10 and -9.9e-10 are zeroed, while 1e-9 itself is
// kept. NaN and integer members come through unchanged. A whole record is stored under series 0.
TEST(DepthMarketDataStorageTest, WholeRecordIsStoredWithValuesNearZeroAsZero)
{
	COrvexTopicDepthMarketDataStorage store;
	CFTDDepthMarketDataField record = Depth("IF2401", "CFFEX", 5e-10);
	record.BidPrice1 = -9.9e-10;
	record.AskPrice1 = 1e-9;
	record.HighestPrice = NAN;
	record.Volume = 7;
	COrvexTopicDepthMarketDataField *stored = store.Update(&record);
	EXPECT_EQ(stored->Data.LastPrice, 0.0);
	EXPECT_EQ(stored->Data.BidPrice1, 0.0);
	EXPECT_EQ(stored->Data.AskPrice1, 1e-9);
	EXPECT_TRUE(isnan(stored->Data.HighestPrice));
	EXPECT_EQ(stored->Data.Volume, 7);
	EXPECT_EQ(stored->SequenceSeries, 0);
	EXPECT_EQ(store.Find("IF2401"), stored);
}

TEST(DepthMarketDataStorageTest, TextsFromTheWireAreBoundedAndTheKeyIsThirtyCharacters)
{
	COrvexTopicDepthMarketDataStorage store;
	CFTDDepthMarketDataField record = Depth("", "", 1.0);
	// Fills the whole member with no terminator. With a width of 31, the stored text and the
	// search key are the first 30 characters; TradingDay, with a width of 9, keeps 8.
	memset(record.InstrumentID, 'A', sizeof(record.InstrumentID));
	memset(record.TradingDay, '9', sizeof(record.TradingDay));
	COrvexTopicDepthMarketDataField *stored = store.Update(&record);
	EXPECT_EQ(std::string(stored->Data.InstrumentID), std::string(30, 'A'));
	EXPECT_EQ(std::string(stored->Data.TradingDay), std::string(8, '9'));
	EXPECT_EQ(store.Find(std::string(30, 'A').c_str()), stored);
}

// The exchange is not part of the key. The second Update overwrites the same record, so its
// ExchangeID and LastPrice win.
TEST(DepthMarketDataStorageTest, OneRecordPerInstrumentWhateverTheExchange)
{
	COrvexTopicDepthMarketDataStorage store;
	CFTDDepthMarketDataField first = Depth("cu2402", "SHFE", 1.0);
	CFTDDepthMarketDataField second = Depth("cu2402", "INE", 2.0);
	COrvexTopicDepthMarketDataField *a = store.Update(&first);
	COrvexTopicDepthMarketDataField *b = store.Update(&second);
	EXPECT_EQ(a, b);
	EXPECT_EQ(store.GetCount(), 1u);
	EXPECT_STREQ(b->Data.ExchangeID, "INE");
	EXPECT_EQ(b->Data.LastPrice, 2.0);
}

TEST(DepthMarketDataStorageTest, PartialUpdateMergesIntoTheStoredRecord)
{
	COrvexTopicDepthMarketDataStorage store;
	CFTDDepthMarketDataField full = Depth("IF2401", "CFFEX", 5e-10);
	full.OpenPrice = 3500.0;
	strcpy(full.ExchangeInstID, "IF2401");
	store.Update(&full);

	// The later record sets BidPrice1 to 3503.0 and AskVolume1 to 6, replacing 3501.0 and 4 from
	// the first one.
	CFTDMarketDataBestPriceField best = {3501.0, 3, 3502.0, 4};
	CFTDMarketDataBestPriceField later = {3503.0, 5, 3504.0, 6};
	CFTDMarketDataAveragePriceField average = {3500.5};
	CPartial partial;
	partial.Add(UpdateTime("IF2401")).Add(best).Add(average).Add(later);
	COrvexTopicDepthMarketDataField *stored = store.Merge(partial.Get());
	ASSERT_NE(stored, nullptr);
	// Members that no partial record carries keep their stored values. LastPrice is 0 here because
	// Update already zeroed the 5e-10.
	EXPECT_EQ(stored->Data.LastPrice, 0.0);
	EXPECT_EQ(stored->Data.OpenPrice, 3500.0);
	EXPECT_STREQ(stored->Data.ExchangeInstID, "IF2401");
	EXPECT_STREQ(stored->Data.UpdateTime, "09:30:01");
	EXPECT_EQ(stored->Data.UpdateMillisec, 500);
	EXPECT_STREQ(stored->Data.ActionDay, "20240105");
	// A record that comes twice is applied twice, the later winning.
	EXPECT_EQ(stored->Data.BidPrice1, 3503.0);
	EXPECT_EQ(stored->Data.AskVolume1, 6);
	EXPECT_EQ(stored->Data.AveragePrice, 3500.5);
}

TEST(DepthMarketDataStorageTest, EveryPartialRecordSetsItsNamesakes)
{
	COrvexTopicDepthMarketDataStorage store;
	CFTDMarketDataBaseField base;
	memset(&base, 0, sizeof(base));
	strcpy(base.TradingDay, "20240105");
	base.PreSettlementPrice = 1;
	base.PreClosePrice = 2;
	base.PreOpenInterest = 3;
	base.PreDelta = 4;
	// Aggregate initialisers follow member order. So statics 5..12 land in OpenPrice through
	// CurrDelta, and last-match 13..16 in LastPrice, Volume, Turnover and OpenInterest. The bid
	// and ask records likewise fill levels 2 to 5.
	CFTDMarketDataStaticField statics = {5, 6, 7, 8, 9, 10, 11, 12};
	CFTDMarketDataLastMatchField last = {13, 14, 15, 16};
	CFTDMarketDataBid23Field bid23 = {17, 18, 19, 20};
	CFTDMarketDataAsk23Field ask23 = {21, 22, 23, 24};
	CFTDMarketDataBid45Field bid45 = {25, 26, 27, 28};
	CFTDMarketDataAsk45Field ask45 = {29, 30, 31, 32};
	CFTDMarketDataExchangeField exchange;
	memset(&exchange, 0, sizeof(exchange));
	strcpy(exchange.ExchangeID, "CFFEX");
	CPartial partial;
	partial.Add(UpdateTime("IH2401")).Add(base).Add(statics).Add(last).Add(bid23).Add(ask23).Add(bid45).Add(ask45).Add(exchange);
	const CFTDDepthMarketDataField &d = store.Merge(partial.Get())->Data;
	EXPECT_STREQ(d.TradingDay, "20240105");
	EXPECT_EQ(d.PreSettlementPrice, 1);
	EXPECT_EQ(d.PreDelta, 4);
	EXPECT_EQ(d.OpenPrice, 5);
	EXPECT_EQ(d.HighestPrice, 6);
	EXPECT_EQ(d.LowestPrice, 7);
	EXPECT_EQ(d.ClosePrice, 8);
	EXPECT_EQ(d.UpperLimitPrice, 9);
	EXPECT_EQ(d.LowerLimitPrice, 10);
	EXPECT_EQ(d.SettlementPrice, 11);
	EXPECT_EQ(d.CurrDelta, 12);
	EXPECT_EQ(d.LastPrice, 13);
	EXPECT_EQ(d.Volume, 14);
	EXPECT_EQ(d.Turnover, 15);
	EXPECT_EQ(d.OpenInterest, 16);
	EXPECT_EQ(d.BidPrice2, 17);
	EXPECT_EQ(d.BidVolume3, 20);
	EXPECT_EQ(d.AskPrice2, 21);
	EXPECT_EQ(d.AskVolume3, 24);
	EXPECT_EQ(d.BidPrice4, 25);
	EXPECT_EQ(d.BidVolume5, 28);
	EXPECT_EQ(d.AskPrice4, 29);
	EXPECT_EQ(d.AskVolume5, 32);
	EXPECT_STREQ(d.ExchangeID, "CFFEX");
	// The instrument is new, and the exchange record was zeroed apart from ExchangeID, so this
	// text stays empty.
	EXPECT_STREQ(d.ExchangeInstID, "");
}

TEST(DepthMarketDataStorageTest, PartialWithoutUpdateTimeCreatesNothing)
{
	COrvexTopicDepthMarketDataStorage store;
	CFTDMarketDataLastMatchField last = {13, 14, 15, 16};
	CPartial partial;
	partial.Add(last);
	// Without an UpdateTime record, Merge returns null and the store keeps no record.
	EXPECT_EQ(store.Merge(partial.Get()), nullptr);
	EXPECT_EQ(store.GetCount(), 0u);
}

TEST(DepthMarketDataStorageTest, ClearedStoreStartsInstrumentsFromZeros)
{
	COrvexTopicDepthMarketDataStorage store;
	CFTDDepthMarketDataField full = Depth("IF2401", "CFFEX", 3500.0);
	full.BidPrice1 = 3499.0;
	store.Update(&full);
	store.Clear();
	EXPECT_EQ(store.Find("IF2401"), nullptr);
	CFTDMarketDataLastMatchField last = {3501.0, 1, 2, 3};
	CPartial partial;
	partial.Add(UpdateTime("IF2401")).Add(last);
	// After Clear, a merge starts from a zeroed record. BidPrice1 is therefore 0, not the 3499.0
	// it held before the clear, and ExchangeID is empty.
	const CFTDDepthMarketDataField &d = store.Merge(partial.Get())->Data;
	EXPECT_EQ(d.LastPrice, 3501.0);
	EXPECT_EQ(d.BidPrice1, 0.0);
	EXPECT_STREQ(d.ExchangeID, "");
}

} // namespace

// The boundary is strict: nextafter(1e-9, 0.0) is the largest double below 1e-9 and is zeroed,
// while ±1e-9, 1.5e-9 and the infinities stay. The same instrument is updated each time, so every
// case overwrites the one record. AveragePrice is checked to show that the rule is not limited to
// LastPrice.
TEST(DepthMarketDataStorageTest, ValuesNearZeroBecomeZeroUpToTheBoundaryAndNothingElse)
{
	struct
	{
		double received;
		bool zeroed;
	} cases[] = {
		{nextafter(1e-9, 0.0), true},
		{-nextafter(1e-9, 0.0), true},
		{1e-9, false},
		{-1e-9, false},
		{-0.0, true},
		{DBL_TRUE_MIN, true},
		{-DBL_MIN, true},
		{1e-300, true},
		{DBL_MAX, false},
		{-INFINITY, false},
		{1.5e-9, false},
		{-3912.4, false},
	};
	COrvexTopicDepthMarketDataStorage store;
	for (const auto &c : cases) {
		CFTDDepthMarketDataField record = Depth("IF2401", "CFFEX", c.received);
		record.AveragePrice = c.received;
		const CFTDDepthMarketDataField &d = store.Update(&record)->Data;
		if (c.zeroed) {
			// A plain zero, its sign dropped as well.
			EXPECT_EQ(memcmp(&d.LastPrice, "\0\0\0\0\0\0\0\0", 8), 0) << c.received;
			EXPECT_EQ(memcmp(&d.AveragePrice, "\0\0\0\0\0\0\0\0", 8), 0) << c.received;
		} else {
			// Values that are not zeroed must come back bit for bit, with sign included.
			EXPECT_EQ(memcmp(&d.LastPrice, &c.received, 8), 0) << c.received;
			EXPECT_EQ(memcmp(&d.AveragePrice, &c.received, 8), 0) << c.received;
		}
	}
	// A NaN keeps its bits, sign and payload included.
	uint64_t nanBits = 0xFFF8000000000123ULL;
	CFTDDepthMarketDataField record = Depth("IF2401", "CFFEX", 0.0);
	// memcpy puts the exact bit pattern in place, which an assignment of a double might not
	// preserve.
	memcpy(&record.ClosePrice, &nanBits, 8);
	EXPECT_EQ(memcmp(&store.Update(&record)->Data.ClosePrice, &nanBits, 8), 0);
}

// Each text member of a whole record, and of the partial records, ends wherever the wire
// says or at its width less one; every byte behind the end is zero, and nothing around the
// member changes.
TEST(DepthMarketDataStorageTest, TextsEndWhereverTheWireEndsThemAndAreZeroFilledBehind)
{
	struct TText
	{
		size_t offset;
		size_t width;
	};
	// Widths include the terminator: 9 for texts of 8 characters and 31 for texts of 30.
	const TText texts[] = {
		{offsetof(CFTDDepthMarketDataField, TradingDay), 9},
		{offsetof(CFTDDepthMarketDataField, InstrumentID), 31},
		{offsetof(CFTDDepthMarketDataField, ExchangeID), 9},
		{offsetof(CFTDDepthMarketDataField, ExchangeInstID), 31},
		{offsetof(CFTDDepthMarketDataField, UpdateTime), 9},
		{offsetof(CFTDDepthMarketDataField, ActionDay), 9},
	};
	for (const TText &text : texts) {
		// An end equal to the width leaves the member with no terminator at all. That is the case
		// where the store must cut the text to width less one.
		for (size_t end = 0; end <= text.width; end++) {
			COrvexTopicDepthMarketDataStorage store;
			CFTDDepthMarketDataField record = Depth("IF2401", "CFFEX", 3500.0);
			record.Volume = 7;
			char *member = reinterpret_cast<char *>(&record) + text.offset;
			// Characters up to the end, then a terminator and bytes a sender left behind it.
			for (size_t i = 0; i < text.width; i++)
				member[i] = i < end ? static_cast<char>('a' + i % 26) : (i == end ? '\0' : '\xE5');
			COrvexTopicDepthMarketDataField *updated = store.Update(&record);
			const CFTDDepthMarketDataField &d = updated->Data;
			const char *stored = reinterpret_cast<const char *>(&d) + text.offset;
			// Traced: TradingDay ending at 5 keeps 5 letters followed by 4 zeros. Ending at 9
			// keeps 8 letters and one zero.
			size_t kept = std::min(end, text.width - 1);
			std::string expected(member, kept);
			expected.append(text.width - kept, '\0');
			EXPECT_EQ(std::string(stored, text.width), expected)
				<< text.offset << " ends at " << end;
			// The key must match the stored, bounded InstrumentID even when that is the member
			// being varied. The price and volume show that the neighbouring members are untouched.
			EXPECT_EQ(store.Find(d.InstrumentID), updated);
			EXPECT_EQ(d.LastPrice, 3500.0);
			EXPECT_EQ(d.Volume, 7);
		}
	}
	for (size_t end = 0; end <= 9; end++) {
		COrvexTopicDepthMarketDataStorage store;
		CFTDMarketDataUpdateTimeField updateTime = UpdateTime("IF2401");
		memset(updateTime.UpdateTime, '\xE1', sizeof(updateTime.UpdateTime));
		// For end 9, all nine bytes are '1' with no terminator, and the expected text is eight '1'
		// followed by one zero. For a smaller end, the bytes after the terminator are 0xE1 and
		// must come back as zeros.
		memset(updateTime.UpdateTime, '1', std::min<size_t>(end, 9));
		if (end < 9)
			updateTime.UpdateTime[end] = '\0';
		CPartial partial;
		partial.Add(updateTime);
		const CFTDDepthMarketDataField &d = store.Merge(partial.Get())->Data;
		std::string expected(std::min<size_t>(end, 8), '1');
		expected.append(9 - expected.size(), '\0');
		EXPECT_EQ(std::string(d.UpdateTime, 9), expected) << end;
		EXPECT_STREQ(d.ActionDay, "20240105");
	}
}

TEST(DepthMarketDataStorageTest, InstrumentsAreFoundAmongThousandsAndAfterAClear)
{
	COrvexTopicDepthMarketDataStorage store;
	std::vector<std::string> ids;
	for (int i = 0; i < 5000; i++)
		ids.push_back((i % 2 != 0 ? "IO" : "cu") + std::to_string(2401 + i) +
		              (i % 3 == 0 ? "-C-4000" : ""));
	std::vector<COrvexTopicDepthMarketDataField *> stored;
	for (const std::string &id : ids) {
		CFTDDepthMarketDataField record = Depth(id.c_str(), "CFFEX", 1.0);
		stored.push_back(store.Update(&record));
	}
	ASSERT_EQ(store.GetCount(), ids.size());
	// Index 0 holds one entry per record.
	EXPECT_EQ(store.GetIndex(0)->getCount(), static_cast<int>(ids.size()));
	for (size_t i = 0; i < ids.size(); i++) {
		ASSERT_EQ(store.Find(ids[i].c_str()), stored[i]) << ids[i];
		ASSERT_STREQ(stored[i]->Data.InstrumentID, ids[i].c_str());
	}
	EXPECT_EQ(store.Find("IO2402-C-4000x"), nullptr);
	EXPECT_EQ(store.Find(""), nullptr);
	store.Clear();
	EXPECT_EQ(store.GetIndex(0)->getCount(), 0);
	for (const std::string &id : ids)
		ASSERT_EQ(store.Find(id.c_str()), nullptr) << id;
	// After Clear, the index is empty and none of the 5000 ids is found. Adding one id again gives
	// a record that can be found, and a count of 1.
	CFTDDepthMarketDataField record = Depth(ids[77].c_str(), "SHFE", 2.0);
	COrvexTopicDepthMarketDataField *again = store.Update(&record);
	EXPECT_EQ(store.Find(ids[77].c_str()), again);
	EXPECT_EQ(store.GetCount(), 1u);
}

TEST(DepthMarketDataStorageTest, KeyIsTheFirstThirtyCharactersOfAnyBytes)
{
	COrvexTopicDepthMarketDataStorage store;
	// Ids of high bytes, and ones that differ only in their last character, have records of
	// their own; ids that differ only in the thirty-first, unterminated, share one.
	const char *ids[] = {"\xB9\xC9\xD6\xB8", "\xB9\xC9\xD6\xB9", "a", "b", "ab"};
	std::vector<COrvexTopicDepthMarketDataField *> stored;
	for (const char *id : ids) {
		CFTDDepthMarketDataField record = Depth(id, "", 1.0);
		stored.push_back(store.Update(&record));
	}
	for (size_t i = 0; i < stored.size(); i++)
		EXPECT_EQ(store.Find(ids[i]), stored[i]) << i;
	// The first record's InstrumentID is 29 'Z', then 'A', then 'B', filling all 31 bytes. The
	// second differs only in byte 30, so both map to the key formed by the first 30 characters.
	std::string thirty = std::string(29, 'Z') + "A";
	CFTDDepthMarketDataField first = Depth("", "", 1.0);
	memcpy(first.InstrumentID, (thirty + "B").data(), sizeof(first.InstrumentID));
	CFTDDepthMarketDataField second = first;
	second.InstrumentID[30] = 'C';
	COrvexTopicDepthMarketDataField *a = store.Update(&first);
	EXPECT_EQ(store.Update(&second), a);
	EXPECT_EQ(store.Find(thirty.c_str()), a);
	// A lookup compares only the first 30 characters, so a longer text still finds the record, but
	// 29 characters do not. The count of 6 is the five short ids plus this shared record.
	EXPECT_EQ(store.Find((thirty + "ZZZ").c_str()), a);
	EXPECT_EQ(store.Find(std::string(29, 'Z').c_str()), nullptr);
	EXPECT_EQ(std::string(a->Data.InstrumentID), thirty);
	EXPECT_EQ(store.GetCount(), 6u);
}

TEST(DepthMarketDataStorageTest, AppendedRecordsAreFoundAsTheIndexFindsThem)
{
	COrvexTopicDepthMarketDataStorage store;
	COrvexTopicDepthMarketDataField record;
	memset(&record, 0, sizeof(record));
	strcpy(record.Data.InstrumentID, "IF2401");
	record.Data.LastPrice = 1.0;
	// AppendData adds a record even when an equal key is already present. That leaves two "IF2401"
	// entries, and Find returns the one searchFirstEqual gives.
	COrvexTopicDepthMarketDataField *first = store.AppendData(record);
	record.Data.LastPrice = 2.0;
	store.AppendData(record);
	// Equal keys: the first appended, as a search of the index for its first equal gives.
	EXPECT_EQ(store.Find("IF2401"), first);
	EXPECT_EQ(store.GetIndex(0)->searchFirstEqual(first)->object, first);
	// Only series 0 is ever looked for.
	strcpy(record.Data.InstrumentID, "IH2401");
	// A record in series 3 is indexed, raising the index count to 3, but Find never returns it.
	record.SequenceSeries = 3;
	store.AppendData(record);
	EXPECT_EQ(store.Find("IH2401"), nullptr);
	EXPECT_EQ(store.GetIndex(0)->getCount(), 3);
}
