#include "userapi/OrvexTopicDepthMarketDataStorage.h"

#include <math.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "datastruct/FieldIterator.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "userapi/TextWords.h"

static const unsigned short STORE_SERIES = 0;
static const int INSTRUMENT_ID = static_cast<int>(offsetof(CFTDDepthMarketDataField, InstrumentID));

namespace {

// How one member reaches the stored record.
enum TCopyKind
{
	COPY_CHAR,
	COPY_TEXT,
	COPY_DOUBLE,
	COPY_FOUR,
	COPY_RAW,
};

struct TMemberCopy
{
	int from;
	int to;
	int size;
	TCopyKind kind;
};

// The members of one received record type that have a namesake of the same type and
// size in the stored record, in the record's order.
struct TRecordMap
{
	const CFieldDescribe *describe;
	std::vector<TMemberCopy> copies;
};

// Strictly between -1e-9 and 1e-9, told on the bits rather than as a double: magnitudes
// order as their bits do, NaN above every one, and no floating-point flag is raised.
inline bool IsNearZero(uint64_t bits)
{
	const uint64_t magnitude = 0x7FFFFFFFFFFFFFFFULL;
	const uint64_t bitsOfOneBillionth = 0x3E112E0BE826D695ULL; // 1e-9
	return (bits & magnitude) < bitsOfOneBillionth;
}

inline double NearZeroAsZero(double value)
{
	uint64_t bits;
	memcpy(&bits, &value, sizeof(bits));
	return IsNearZero(bits) ? 0.0 : value;
}

// As CopyTextZeroFilled, for a source that is a whole member of the same width. copied: the
// member already holds the source's bytes, and is written only when they are not bounded yet.
inline void CopyMemberText(char *to, const char *from, int width, bool copied)
{
	switch (width) {
	case 9: {
		uint64_t word = ReadText9(from);
		if (!copied || !HoldsText9(from, word))
			WriteText9(to, word);
		break;
	}
	case 31: {
		uint64_t words[4];
		ReadText31(from, words);
		if (!copied || !HoldsText31(from, words))
			WriteText31(to, words);
		break;
	}
	default:
		CopyTextZeroFilled(to, from, static_cast<size_t>(width));
		break;
	}
}

const TMemberDesc *FindStoredMember(const char *name)
{
	const CFieldDescribe &stored = CFTDDepthMarketDataField::m_Describe;
	for (int i = 0; i < stored.m_nTotalMember; i++)
		if (strcmp(stored.m_MemberDesc[i].szName, name) == 0)
			return &stored.m_MemberDesc[i];
	return nullptr;
}

TRecordMap BuildMap(const CFieldDescribe &describe)
{
	TRecordMap map;
	map.describe = &describe;
	for (int i = 0; i < describe.m_nTotalMember; i++) {
		const TMemberDesc &from = describe.m_MemberDesc[i];
		const TMemberDesc *to = FindStoredMember(from.szName);
		if (to == nullptr || to->nType != from.nType || to->nSize != from.nSize)
			continue;
		TCopyKind kind = to->nSize == 4 ? COPY_FOUR : COPY_RAW;
		if (to->nType == MT_CHARS)
			kind = to->nSize == 1 ? COPY_CHAR : COPY_TEXT;
		else if (to->nType == MT_DOUBLE && to->nSize == 8)
			kind = COPY_DOUBLE;
		map.copies.push_back(TMemberCopy{from.nStructOffset, to->nStructOffset, to->nSize, kind});
	}
	return map;
}

// The member mapping of every record the store takes: matching members by name on each
// merge cost most of the update, so it is worked out once, at the first use.
class CRecordMaps
{
public:
	CRecordMaps()
		: m_whole(BuildMap(CFTDDepthMarketDataField::m_Describe)),
		  m_wholeSize(static_cast<size_t>(CFTDDepthMarketDataField::m_Describe.m_nStructSize)),
		  m_updateTime(BuildMap(CFTDMarketDataUpdateTimeField::m_Describe))
	{
		// Each partial-update record goes to the stored members of the same names.
		const CFieldDescribe *const partials[] = {
			&CFTDMarketDataBaseField::m_Describe,      &CFTDMarketDataStaticField::m_Describe,
			&CFTDMarketDataLastMatchField::m_Describe, &CFTDMarketDataBestPriceField::m_Describe,
			&CFTDMarketDataBid23Field::m_Describe,     &CFTDMarketDataAsk23Field::m_Describe,
			&CFTDMarketDataBid45Field::m_Describe,     &CFTDMarketDataAsk45Field::m_Describe,
			&CFTDMarketDataExchangeField::m_Describe,  &CFTDMarketDataAveragePriceField::m_Describe,
		};
		for (const CFieldDescribe *describe : partials)
			m_partials.push_back(BuildMap(*describe));
		for (const TMemberCopy &copy : m_whole.copies) {
			// The InstrumentID is settled from the key, which holds it bounded already.
			if (copy.kind == COPY_TEXT && copy.to != INSTRUMENT_ID)
				m_wholeTexts.push_back(copy);
			else if (copy.kind == COPY_DOUBLE)
				m_wholeDoubles.push_back(copy.to);
		}
	}

	static const CRecordMaps &Get()
	{
		static const CRecordMaps maps;
		return maps;
	}

	// A whole record has every member where the stored one has it: one copy, then the
	// rules on values near zero and on texts, each read from the record. Among many
	// instruments the stored record is seldom in the cache: what the copy already got right
	// is not written again, so that few writes wait for the record's lines.
	void CopyWhole(CFTDDepthMarketDataField *stored, const CFTDDepthMarketDataField *record,
	               const TInstrumentKey &key) const
	{
		const char *from = reinterpret_cast<const char *>(record);
		char *to = reinterpret_cast<char *>(stored);
		// The size as the describer holds it (the record's size): a size known to the
		// compiler turns this copy into a string move, several times slower to start than
		// the library's copy.
		memcpy(to, from, m_wholeSize);
		for (int offset : m_wholeDoubles) {
			uint64_t bits;
			memcpy(&bits, from + offset, sizeof(bits));
			if (bits != 0 && IsNearZero(bits)) {
				bits = 0;
				memcpy(to + offset, &bits, sizeof(bits));
			}
		}
		for (const TMemberCopy &text : m_wholeTexts)
			CopyMemberText(to + text.to, from + text.from, text.size, true);
		if (!HoldsText31(record->InstrumentID, key.words))
			WriteText31(stored->InstrumentID, key.words);
	}
	const TRecordMap &UpdateTime() const { return m_updateTime; }
	const TRecordMap *FindPartial(uint16_t fieldId) const
	{
		for (const TRecordMap &map : m_partials)
			if (map.describe->m_FieldID == fieldId)
				return &map;
		return nullptr;
	}

private:
	TRecordMap m_whole;
	size_t m_wholeSize;
	// The offsets of the whole record's doubles, and its texts.
	std::vector<int> m_wholeDoubles;
	std::vector<TMemberCopy> m_wholeTexts;
	TRecordMap m_updateTime;
	std::vector<TRecordMap> m_partials;
};

// The mapped members of a record into the stored record, with the store's rules on texts
// and values near zero.
void CopyRecord(CFTDDepthMarketDataField *stored, const TRecordMap &map, const void *record)
{
	char *base = reinterpret_cast<char *>(stored);
	const char *from = static_cast<const char *>(record);
	for (const TMemberCopy &copy : map.copies) {
		char *target = base + copy.to;
		const char *source = from + copy.from;
		switch (copy.kind) {
		case COPY_CHAR:
			*target = *source;
			break;
		case COPY_TEXT:
			CopyMemberText(target, source, copy.size, false);
			break;
		case COPY_DOUBLE: {
			double value;
			memcpy(&value, source, sizeof(value));
			value = NearZeroAsZero(value);
			memcpy(target, &value, sizeof(value));
			break;
		}
		case COPY_FOUR:
			memcpy(target, source, 4);
			break;
		case COPY_RAW:
			memcpy(target, source, static_cast<size_t>(copy.size));
			break;
		}
	}
}

} // namespace

int CompareFuncBySequenceSeriesInstrumentID(const void *a, const void *b)
{
	const COrvexTopicDepthMarketDataField *x = static_cast<const COrvexTopicDepthMarketDataField *>(a);
	const COrvexTopicDepthMarketDataField *y = static_cast<const COrvexTopicDepthMarketDataField *>(b);
	if (x->SequenceSeries != y->SequenceSeries)
		return x->SequenceSeries < y->SequenceSeries ? -1 : 1;
	int order = strncmp(x->Data.InstrumentID, y->Data.InstrumentID, sizeof(x->Data.InstrumentID));
	return order < 0 ? -1 : (order > 0 ? 1 : 0);
}

COrvexTopicDepthMarketDataStorage::COrvexTopicDepthMarketDataStorage()
{
	AddIndex(new CIndex(CompareFuncBySequenceSeriesInstrumentID));
}

double COrvexTopicDepthMarketDataStorage::StoredValue(double value)
{
	return NearZeroAsZero(value);
}

COrvexTopicDepthMarketDataField *
COrvexTopicDepthMarketDataStorage::AppendData(const COrvexTopicDepthMarketDataField &record)
{
	COrvexTopicDepthMarketDataField *stored = CStorage::AppendData(record);
	// Only the store's series is ever looked for.
	if (stored->SequenceSeries == STORE_SERIES)
		m_hash.Insert(TInstrumentKey::FromMember(stored->Data.InstrumentID), stored);
	return stored;
}

void COrvexTopicDepthMarketDataStorage::Clear()
{
	m_hash.Clear();
	CStorage::Clear();
}

COrvexTopicDepthMarketDataField *COrvexTopicDepthMarketDataStorage::Find(const char *instrumentId)
{
	return m_hash.Find(TInstrumentKey::FromText(instrumentId));
}

COrvexTopicDepthMarketDataField *COrvexTopicDepthMarketDataStorage::FindOrAdd(const char *instrumentId)
{
	return FindOrAdd(TInstrumentKey::FromText(instrumentId));
}

COrvexTopicDepthMarketDataField *
COrvexTopicDepthMarketDataStorage::FindOrAdd(const TInstrumentKey &key)
{
	COrvexTopicDepthMarketDataField *found = m_hash.Find(key);
	if (found != nullptr)
		return found;
	COrvexTopicDepthMarketDataField record;
	memset(&record, 0, sizeof(record));
	record.SequenceSeries = STORE_SERIES;
	WriteText31(record.Data.InstrumentID, key.words);
	return AppendData(record);
}

COrvexTopicDepthMarketDataField *COrvexTopicDepthMarketDataStorage::Update(const CFTDDepthMarketDataField *record)
{
	TInstrumentKey key = TInstrumentKey::FromMember(record->InstrumentID);
	COrvexTopicDepthMarketDataField *stored = FindOrAdd(key);
	CRecordMaps::Get().CopyWhole(&stored->Data, record, key);
	return stored;
}

COrvexTopicDepthMarketDataField *COrvexTopicDepthMarketDataStorage::Merge(CFTDCPackage *package)
{
	char *begin = package->Address();
	char *end = begin + package->Length();
	CFTDMarketDataUpdateTimeField updateTime;
	if (package->GetSingleField(&CFTDMarketDataUpdateTimeField::m_Describe, &updateTime) == 0)
		return nullptr;
	COrvexTopicDepthMarketDataField *stored =
		FindOrAdd(TInstrumentKey::FromMember(updateTime.InstrumentID));
	const CRecordMaps &maps = CRecordMaps::Get();
	CopyRecord(&stored->Data, maps.UpdateTime(), &updateTime);
	// In package order: a record that comes twice is applied twice, the later one winning.
	for (CFieldTypeIterator it(begin, end); !it.IsEnd(); it.Next()) {
		const TRecordMap *map = maps.FindPartial(it.m_nFieldId);
		if (map == nullptr)
			continue;
		alignas(8) char record[256];
		it.Retrieve(map->describe, record);
		CopyRecord(&stored->Data, *map, record);
	}
	return stored;
}
