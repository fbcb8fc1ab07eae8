// Release called from a callback of either facade: the program's callback object calls it
// from OnFrontConnected, on the API thread, where the internal object refuses it. The facade
// must refuse as well, with the internal object's line, go on relaying and forwarding, and
// be freed by the program's own Release afterwards. Test thread; the fake front's threads.
#ifndef ORVEX_TESTS_SUPPORT_RELEASEFROMCALLBACK_H
#define ORVEX_TESTS_SUPPORT_RELEASEFROMCALLBACK_H

#include <string.h>

#include <atomic>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "OrvexFtdcUserApi.h"
#include "support/StdoutCapture.h"
#include "support/TempDir.h"
#include "support/FakeFront.h"
#include "support/FrontConversation.h"

// TApi and TSpi: a facade's interface and its callback interface.
template <class TApi, class TSpi>
class CReleasingSpi : public TSpi
{
public:
	void OnFrontConnected() override
	{
		api.load()->Release();
		connected++;
	}
	void OnRspUserLogin(COrvexFtdcRspUserLoginField *, COrvexFtdcRspInfoField *, int, bool) override { logins++; }

	std::atomic<TApi *> api{nullptr};
	std::atomic<int> connected{0};
	std::atomic<int> logins{0};
};

// The whole conversation with a facade that create makes for a flow path.
template <class TApi, class TSpi>
void ExpectReleaseFromACallbackRefused(const std::function<TApi *(const char *)> &create)
{
	const int waitMs = 20000;
	CTempDir dir;
	CFakeFront front;
	CFrontConversation talk(front);
	CReleasingSpi<TApi, TSpi> spi;
	CStdoutCapture capture;
	TApi *api = create(dir.Prefix().c_str());
	spi.api = api;
	api->RegisterSpi(&spi);
	std::string location = front.GetLocation();
	api->RegisterFront(&location[0]);
	api->Init();
	ASSERT_TRUE(front.WaitUntil([&] { return spi.connected.load() == 1; }, waitMs));
	COrvexFtdcReqUserLoginField login;
	memset(&login, 0, sizeof(login));
	strcpy(login.BrokerID, "1001");
	strcpy(login.UserID, "user01");
	ASSERT_EQ(0, api->ReqUserLogin(&login, 1));
	ASSERT_TRUE(front.WaitUntil([&] { return spi.logins.load() == 1; }, waitMs));
	EXPECT_EQ(capture.Text(),
		  "COrvexFtdcUserApiImplBase::Release: called from a callback, refused\n");
	api->Release();
}

#endif
