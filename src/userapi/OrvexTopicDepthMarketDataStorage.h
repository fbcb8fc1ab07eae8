// The depth market-data store: the latest depth record of every instrument, refreshed by
// full records and merged from partial updates. No lock of its own: the user API's store
// lock is held around every call (by the API reactor thread and the market-data threads).
// Records never move, so a stored record may be handed to a callback as it is. The ordered
// index holds every record; lookups take a hash kept beside it, which is filled as records
// are appended.
#ifndef ORVEX_USERAPI_ORVEXTOPICDEPTHMARKETDATASTORAGE_H
#define ORVEX_USERAPI_ORVEXTOPICDEPTHMARKETDATASTORAGE_H

#include "ftddata/FtdData.h"
#include "userapi/InstrumentRecordHash.h"
#include "userapi/Storage.h"

class CFTDCPackage;

// The stored record: the depth record, then the series of its key (always 0 here).
struct COrvexTopicDepthMarketDataField
{
	CFTDDepthMarketDataField Data;
	unsigned short SequenceSeries;
};

// Orders by series, then by InstrumentID: -1, 0 or 1.
int CompareFuncBySequenceSeriesInstrumentID(const void *a, const void *b);

class COrvexTopicDepthMarketDataStorage : public CStorage<COrvexTopicDepthMarketDataField>
{
public:
	// Builds the store with its one index.
	COrvexTopicDepthMarketDataStorage();

	// As the base's, and the lookup hash follows.
	COrvexTopicDepthMarketDataField *
	AppendData(const COrvexTopicDepthMarketDataField &record) override;
	void Clear() override;

	// The record stored for (series 0, the first 30 characters of instrumentId), or null.
	COrvexTopicDepthMarketDataField *Find(const char *instrumentId);
	// As Find, adding a record of zeros but the InstrumentID when there is none.
	COrvexTopicDepthMarketDataField *FindOrAdd(const char *instrumentId);
	// Stores a copy of a whole received record (the values near zero as 0).
	COrvexTopicDepthMarketDataField *Update(const CFTDDepthMarketDataField *record);
	// Merges a partial update package into the record its update-time field names; null
	// (nothing created) when the package has no update-time field.
	COrvexTopicDepthMarketDataField *Merge(CFTDCPackage *package);

	// A double as it enters the store: |x| < 1e-9 becomes 0, anything else (NaN too) stays.
	static double StoredValue(double value);

private:
	COrvexTopicDepthMarketDataField *FindOrAdd(const TInstrumentKey &key);

	CInstrumentRecordHash m_hash;
};

#endif
