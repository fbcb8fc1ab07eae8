// FTDC package validation and the walk over its field records: arbitrary bytes as one
// package (what the compression layer hands up), in a buffer of exactly their size. A
// valid package's records are converted with the dictionary's describers, which the
// straight-line converters must match but for the texts they terminate, and printed by
// the body printer of its TID; the FTDC layer routes it to a subscriber or the package
// callback, and a malformed one raises exactly one 0xA001.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "datastruct/FieldIterator.h"
#include "event/EventHandler.h"
#include "event/SelectReactor.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "ftdcprotocol/FTDCProtocol.h"
#include "ftdcprotocol/FTDCSubscriber.h"
#include "ftddata/FTDCDebug.h"
#include "ftddata/FtdCodec.h"
#include "ftddata/FtdData.h"
#include "utility/Logger.h"

namespace {

class CNullLogger : public CLogger
{
public:
	using CLogger::output;
	int output(int, const char *, ...) override { return 0; }
};

class CEvents : public CEventHandler
{
public:
	explicit CEvents(CReactor *reactor) : CEventHandler(reactor) {}
	int HandleEvent(int eventId, unsigned int, void *) override
	{
		if (eventId != 0xA001)
			__builtin_trap();
		count++;
		return 0;
	}
	int count = 0;
};

class CSubscriber : public CFTDCSubscriber
{
public:
	void SetCommPhaseNo(unsigned short) override {}
	unsigned short GetSequenceSeries() override { return 1; }
	int GetReceivedCount() override { return 0; }
	void HandleMessage(CFTDCPackage *package) override
	{
		if (package->m_FTDCHeader.SequenceNumber != 1)
			__builtin_trap();
		delivered++;
	}
	int delivered = 0;
};

class CSink : public CProtocolCallback
{
public:
	int HandlePackage(CPackage *package, CProtocol *) override
	{
		CFTDCPackage *p = static_cast<CFTDCPackage *>(package);
		if (p->Length() != p->m_FTDCHeader.FTDCContentLength)
			__builtin_trap();
		delivered++;
		return 0;
	}
	int delivered = 0;
};

// Larger than any record of the dictionary, and aligned for its doubles.
union TScratch
{
	char bytes[10000];
	double alignment;
};

// The body converted both ways: the same record, once the describer's texts are terminated.
void CheckConvertersAgree(const TFTDFieldCodec &codec, const char *body, int length)
{
	const CFieldDescribe &describe = *codec.pDescribe;
	TScratch table;
	TScratch straight;
	memset(table.bytes, 0, static_cast<size_t>(describe.m_nStructSize));
	memset(straight.bytes, 0, static_cast<size_t>(describe.m_nStructSize));
	describe.StreamToStruct(table.bytes, body, length);
	codec.StreamToStruct(straight.bytes, body, length);
	for (int i = 0; i < describe.m_nTotalMember; i++) {
		const TMemberDesc &m = describe.m_MemberDesc[i];
		if (m.nType == MT_CHARS && m.nSize > 1)
			table.bytes[m.nStructOffset + m.nSize - 1] = '\0';
	}
	if (memcmp(table.bytes, straight.bytes, static_cast<size_t>(describe.m_nStructSize)) != 0)
		__builtin_trap();
}

CSelectReactor *g_reactor = new CSelectReactor();
CNullLogger g_logger;

void Load(CPackage &package, const uint8_t *data, size_t size)
{
	package.ConstructAllocate(static_cast<int>(size), 0);
	package.Allocate(static_cast<int>(size));
	if (size > 0)
		memcpy(package.Address(), data, size);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > 70000)
		return 0;
	CFTDCPackage package;
	Load(package, data, size);
	char *end = package.Address() + package.Length();
	int valid = package.ValidPackage();
	if (valid >= 0) {
		if (package.Length() != package.m_FTDCHeader.FTDCContentLength)
			__builtin_trap();
		// Every record lies inside the body, whatever FieldCount says. A field id that two
		// record types share is converted as each.
		TScratch scratch;
		for (CFieldTypeIterator it(package.Address(), end); !it.IsEnd(); it.Next()) {
			if (it.m_pCurrent < package.Address() || it.m_pCurrent + it.m_nLength > end)
				__builtin_trap();
			for (int i = 0; i < FTD_RECORD_TYPE_COUNT; i++) {
				if (FTDFieldDescribes[i]->m_FieldID == it.m_nFieldId) {
					it.Retrieve(FTDFieldDescribes[i], scratch.bytes);
					CheckConvertersAgree(FTDFieldCodecs[i], it.m_pCurrent, it.m_nLength);
				}
			}
		}
		FTDC_DEBUG_BODY(package.m_FTDCHeader.TransactionId, &package, &g_logger);
	}

	// The same bytes through the FTDC layer.
	CFTDCProtocol layer(g_reactor);
	CEvents events(g_reactor);
	CSubscriber subscriber;
	CSink sink;
	layer.RegisterErrorHandler(&events);
	layer.RegisterUpperHandler(&sink);
	layer.RegisterSubscriber(&subscriber);
	CPackage lower;
	Load(lower, data, size);
	layer.HandlePackage(&lower, nullptr);
	if (valid < -1 && (events.count != 1 || sink.delivered + subscriber.delivered != 0))
		__builtin_trap();
	if (valid >= 0 && (events.count != 0 || sink.delivered + subscriber.delivered > 1))
		__builtin_trap();
	return 0;
}
