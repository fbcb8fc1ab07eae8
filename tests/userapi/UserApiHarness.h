// What the end-to-end tests of the user API share beyond the support library's fixture: a
// callback object that records every callback and can run test code inside chosen ones.
// Test thread, except the hooks (API thread).
#ifndef ORVEX_TESTS_USERAPI_USERAPIHARNESS_H
#define ORVEX_TESTS_USERAPI_USERAPIHARNESS_H

#include <functional>
#include <string>
#include <vector>

#include "OrvexFtdcUserApi.h"
#include "support/FakeFront.h"
#include "support/FrontConversation.h"
#include "support/Hex.h"
#include "support/RecordedCalls.h"
#include "support/StdoutCapture.h"
#include "support/TempDir.h"
#include "support/UserApiFixture.h"
#include "support/UserApiUnderTest.h"
#include "support/WaitFor.h"
#include "support/recorders/RecordingUserSpi.h"

// Records through the generated recorder and runs hooks inside a few callbacks, each hook
// before the call is recorded, so a test that saw the call also sees what its hook did.
class CHookedSpi : public COrvexFtdcUserSpi
{
public:
	CRecordingUserSpi record;
	std::function<void()> onFrontConnected;
	std::function<void(int)> onFrontDisconnected;
	std::function<void(COrvexFtdcRspUserLoginField *)> onRspUserLogin;
	std::function<void(bool)> onRspQryInstrument;

	void OnFrontConnected() override
	{
		if (onFrontConnected)
			onFrontConnected();
		record.OnFrontConnected();
	}
	void OnFrontDisconnected(int reason) override
	{
		if (onFrontDisconnected)
			onFrontDisconnected(reason);
		record.OnFrontDisconnected(reason);
	}
	void OnHeartBeatWarning(int lapse) override { record.OnHeartBeatWarning(lapse); }
	void OnRspAuthenticate(COrvexFtdcRspAuthenticateField *r, COrvexFtdcRspInfoField *i, int id, bool last) override
	{
		record.OnRspAuthenticate(r, i, id, last);
	}
	void OnRspUserLogin(COrvexFtdcRspUserLoginField *r, COrvexFtdcRspInfoField *i, int id, bool last) override
	{
		if (onRspUserLogin)
			onRspUserLogin(r);
		record.OnRspUserLogin(r, i, id, last);
	}
	void OnRspUserPasswordUpdate(COrvexFtdcUserPasswordUpdateField *r, COrvexFtdcRspInfoField *i, int id,
				     bool last) override
	{
		record.OnRspUserPasswordUpdate(r, i, id, last);
	}
	void OnRspError(COrvexFtdcRspInfoField *i, int id, bool last) override { record.OnRspError(i, id, last); }
	void OnRspQryInstrument(COrvexFtdcInstrumentField *r, COrvexFtdcRspInfoField *i, int id, bool last) override
	{
		if (onRspQryInstrument)
			onRspQryInstrument(last);
		record.OnRspQryInstrument(r, i, id, last);
	}
	void OnRspOrderInsert(COrvexFtdcInputOrderField *r, COrvexFtdcRspInfoField *i, int id, bool last) override
	{
		record.OnRspOrderInsert(r, i, id, last);
	}
	void OnRtnOrder(COrvexFtdcOrderField *r) override { record.OnRtnOrder(r); }
	void OnRtnDepthMarketData(COrvexFtdcDepthMarketDataField *r) override { record.OnRtnDepthMarketData(r); }

	size_t Count(const std::string &name) const { return CountCalls(record, name); }
	bool WaitCount(const std::string &name, size_t count, int timeoutMs = 10000) const
	{
		return WaitForCalls(record, name, count, timeoutMs);
	}
	std::vector<TUserSpiCall> Named(const std::string &name) const
	{
		std::vector<TUserSpiCall> out;
		for (const TUserSpiCall &c : record.Calls())
			if (c.name == name)
				out.push_back(c);
		return out;
	}
};

#endif
