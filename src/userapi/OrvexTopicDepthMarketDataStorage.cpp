#include "userapi/OrvexTopicDepthMarketDataStorage.h"

#include <math.h>
#include <string.h>

#include "datastruct/FieldIterator.h"
#include "ftdcprotocol/FTDCPackage.h"

static const unsigned short STORE_SERIES = 0;

namespace {

// The partial-update records; each member goes to the stored member of the same name.
const CFieldDescribe *const g_partialDescribes[] = {
	&CFTDMarketDataBaseField::m_Describe,      &CFTDMarketDataStaticField::m_Describe,
	&CFTDMarketDataLastMatchField::m_Describe, &CFTDMarketDataBestPriceField::m_Describe,
	&CFTDMarketDataBid23Field::m_Describe,     &CFTDMarketDataAsk23Field::m_Describe,
	&CFTDMarketDataBid45Field::m_Describe,     &CFTDMarketDataAsk45Field::m_Describe,
	&CFTDMarketDataExchangeField::m_Describe,  &CFTDMarketDataAveragePriceField::m_Describe,
};

const CFieldDescribe *FindPartialDescribe(uint16_t fieldId)
{
	for (const CFieldDescribe *describe : g_partialDescribes)
		if (describe->m_FieldID == fieldId)
			return describe;
	return nullptr;
}

const TMemberDesc *FindStoredMember(const char *name)
{
	const CFieldDescribe &stored = CFTDDepthMarketDataField::m_Describe;
	for (int i = 0; i < stored.m_nTotalMember; i++)
		if (strcmp(stored.m_MemberDesc[i].szName, name) == 0)
			return &stored.m_MemberDesc[i];
	return nullptr;
}

// Copies one member of a record described by from into the stored record, with the
// store's rules on texts and values near zero.
void CopyMember(CFTDDepthMarketDataField *stored, const TMemberDesc &to, const char *record,
		const TMemberDesc &from)
{
	char *target = reinterpret_cast<char *>(stored) + to.nStructOffset;
	const char *source = record + from.nStructOffset;
	if (to.nType != from.nType || to.nSize != from.nSize)
		return;
	switch (to.nType) {
	case MT_CHARS:
		if (to.nSize == 1)
			*target = *source;
		else
			COrvexTopicDepthMarketDataStorage::CopyText(target, source, to.nSize);
		break;
	case MT_DOUBLE: {
		double value;
		memcpy(&value, source, sizeof(value));
		value = COrvexTopicDepthMarketDataStorage::StoredValue(value);
		memcpy(target, &value, sizeof(value));
		break;
	}
	default:
		memcpy(target, source, static_cast<size_t>(to.nSize));
		break;
	}
}

// Every member of the record (described by describe) into the stored record.
void CopyRecord(CFTDDepthMarketDataField *stored, const CFieldDescribe &describe, const void *record)
{
	for (int i = 0; i < describe.m_nTotalMember; i++) {
		const TMemberDesc &from = describe.m_MemberDesc[i];
		const TMemberDesc *to = FindStoredMember(from.szName);
		if (to != nullptr)
			CopyMember(stored, *to, static_cast<const char *>(record), from);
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
	return (value > -1e-9 && value < 1e-9) ? 0.0 : value;
}

void COrvexTopicDepthMarketDataStorage::CopyText(char *to, const char *from, int width)
{
	size_t length = strnlen(from, static_cast<size_t>(width - 1));
	memcpy(to, from, length);
	memset(to + length, 0, static_cast<size_t>(width) - length);
}

COrvexTopicDepthMarketDataField *COrvexTopicDepthMarketDataStorage::Find(const char *instrumentId)
{
	COrvexTopicDepthMarketDataField key;
	memset(&key, 0, sizeof(key));
	key.SequenceSeries = STORE_SERIES;
	CopyText(key.Data.InstrumentID, instrumentId, sizeof(key.Data.InstrumentID));
	CIndexNode *node = GetIndex(0)->searchFirstEqual(&key);
	return node != nullptr ? static_cast<COrvexTopicDepthMarketDataField *>(node->object) : nullptr;
}

COrvexTopicDepthMarketDataField *COrvexTopicDepthMarketDataStorage::FindOrAdd(const char *instrumentId)
{
	COrvexTopicDepthMarketDataField *found = Find(instrumentId);
	if (found != nullptr)
		return found;
	COrvexTopicDepthMarketDataField record;
	memset(&record, 0, sizeof(record));
	record.SequenceSeries = STORE_SERIES;
	CopyText(record.Data.InstrumentID, instrumentId, sizeof(record.Data.InstrumentID));
	return AppendData(record);
}

COrvexTopicDepthMarketDataField *COrvexTopicDepthMarketDataStorage::Update(const CFTDDepthMarketDataField *record)
{
	COrvexTopicDepthMarketDataField *stored = FindOrAdd(record->InstrumentID);
	CopyRecord(&stored->Data, CFTDDepthMarketDataField::m_Describe, record);
	return stored;
}

COrvexTopicDepthMarketDataField *COrvexTopicDepthMarketDataStorage::Merge(CFTDCPackage *package)
{
	char *begin = package->Address();
	char *end = begin + package->Length();
	CFTDMarketDataUpdateTimeField updateTime;
	if (package->GetSingleField(&CFTDMarketDataUpdateTimeField::m_Describe, &updateTime) == 0)
		return nullptr;
	COrvexTopicDepthMarketDataField *stored = FindOrAdd(updateTime.InstrumentID);
	CopyRecord(&stored->Data, CFTDMarketDataUpdateTimeField::m_Describe, &updateTime);
	// In package order: a record that comes twice is applied twice, the later one winning.
	for (CFieldTypeIterator it(begin, end); !it.IsEnd(); it.Next()) {
		const CFieldDescribe *describe = FindPartialDescribe(it.m_nFieldId);
		if (describe == nullptr)
			continue;
		alignas(8) char record[256];
		it.Retrieve(describe, record);
		CopyRecord(&stored->Data, *describe, record);
	}
	return stored;
}
