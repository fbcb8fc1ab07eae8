// Packages as the front session hands them to the user API: arbitrary bytes after a route
// byte form one FTDC package (header and field records; only a package the FTDC layer
// accepts goes on), which goes to the object's package handling of unsubscribed series,
// to the subscriber of its series (numbered as the next one expected, when the route byte
// asks), or straight to the dispatcher. Every callback is recorded, copying its record, and
// every text member of a record delivered must end inside its width. One object for the
// whole run, never started: no thread, no network.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "event/SelectReactor.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "support/TextMembers.h"
#include "support/recorders/RecordingUserSpi.h"
#include "userapi/OrvexFtdcUserApiImpl.h"
#include "userapi/OrvexFtdcUserSubscriber.h"

namespace {

const uint8_t ROUTE_HANDLE_PACKAGE = 0;
const uint8_t ROUTE_SUBSCRIBER = 1;
const uint8_t ROUTE_DISPATCHER = 2;
// With the subscriber route: the package carries the number the subscriber expects.
const uint8_t ROUTE_NEXT_NUMBER = 4;

// The object on a scratch flow directory, with the private and public series subscribed;
// released and its counter files removed at exit.
class CFuzzedApi
{
public:
	CFuzzedApi()
	{
		char pattern[] = "/tmp/orvex-fuzz-XXXXXX";
		m_dir = std::string(mkdtemp(pattern)) + "/";
		m_api = new COrvexFtdcUserApiImpl(m_dir.c_str(), new CSelectReactor, false, false);
		m_api->RegisterSpi(&spi);
		m_api->SubscribePrivateTopic(ORVEX_RESUME_FROM_RECEIVED);
		m_api->SubscribePublicTopic(ORVEX_RESUME_FROM_RECEIVED);
	}
	~CFuzzedApi()
	{
		m_api->Release();
		for (const char *name : {"DialogRsp.con", "QueryRsp.con", "TradingDay.con", "Private.con", "Public.con"})
			unlink((m_dir + name).c_str());
		rmdir(m_dir.c_str());
	}
	COrvexFtdcUserApiImpl *Get() { return m_api; }

	CRecordingUserSpi spi;

private:
	std::string m_dir;
	COrvexFtdcUserApiImpl *m_api;
};

CFuzzedApi g_api;

// A delivered text without its terminator would let a program read past the record.
void CheckTextsAreTerminated(const TUserSpiCall &call)
{
	if (call.hasRecord) {
		const CFieldDescribe *describe = FindDescribe(call.recordType);
		if (describe == nullptr || !UnterminatedTexts(*describe, call.record.data()).empty())
			abort();
	}
	if (call.hasRspInfo &&
	    !UnterminatedTexts(CFTDRspInfoField::m_Describe, reinterpret_cast<const char *>(&call.rspInfo)).empty())
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1 || size > FTDC_HEADER_LENGTH + FTDC_PACKAGE_MAX_SIZE + 1)
		return 0;
	uint8_t route = data[0];
	CFTDCPackage package;
	package.ConstructAllocate(static_cast<int>(size - 1), 0);
	package.Allocate(static_cast<int>(size - 1));
	if (size > 1)
		memcpy(package.Address(), data + 1, size - 1);
	if (package.ValidPackage() < 0)
		return 0;
	COrvexFtdcUserApiImpl *api = g_api.Get();
	unsigned short series = package.m_FTDCHeader.SequenceSeries;
	COrvexFtdcUserSubscriber *subscriber = api->GetSubscriber(series);
	switch (route & 3) {
	case ROUTE_SUBSCRIBER:
		if (subscriber != nullptr) {
			if (route & ROUTE_NEXT_NUMBER)
				package.m_FTDCHeader.SequenceNumber = static_cast<uint32_t>(subscriber->GetReceivedCount()) + 1;
			subscriber->HandleMessage(&package);
			break;
		}
		api->HandlePackage(&package, nullptr);
		break;
	case ROUTE_DISPATCHER:
		api->HandleResponse(&package, series);
		break;
	case ROUTE_HANDLE_PACKAGE:
	default:
		api->HandlePackage(&package, nullptr);
		break;
	}
	for (const TUserSpiCall &call : g_api.spi.Calls())
		CheckTextsAreTerminated(call);
	g_api.spi.Clear();
	// Each input starts from an empty store, as after a session loss.
	CLockGuard guard(api->GetStoreLock());
	api->GetDepthStore().Clear();
	return 0;
}
