// The market-data library against the fake front: the program logs in, subscribes, and
// receives the subscription answer and the front's ticks through its own callback object;
// a Release from a callback is refused and the facade stays.
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "OrvexFtdcMdApi.h"
#include "support/recorders/RecordingMdSpi.h"
#include "ftddata/FtdData.h"
#include "support/FakeFront.h"
#include "support/FakeUdpFront.h"
#include "support/FrontConversation.h"
#include "support/RecordedCalls.h"
#include "support/ReleaseFromCallback.h"
#include "support/RecordWire.h"
#include "support/TempDir.h"

namespace {

const int kWaitMs = 20000;

TEST(MdEndToEnd, ProgramLogsInSubscribesAndReceivesTicks)
{
	CTempDir dir;
	CFakeFront front;
	CFrontConversation talk(front);
	CRecordingMdSpi spi;
	COrvexFtdcMdApi *api = COrvexFtdcMdApi::CreateFtdcMdApi(dir.Prefix().c_str(), false, false);
	api->RegisterSpi(&spi);
	std::string location = front.GetLocation();
	api->RegisterFront(&location[0]);
	api->Init();
	auto waitFor = [&](const char *callback, size_t count) {
		return front.WaitUntil([&] { return CountCalls(spi, callback) >= count; }, kWaitMs);
	};

	ASSERT_TRUE(waitFor("OnFrontConnected", 1));
	COrvexFtdcReqUserLoginField login = {};
	strcpy(login.BrokerID, "1001");
	strcpy(login.UserID, "md01");
	ASSERT_EQ(0, api->ReqUserLogin(&login, 1));
	ASSERT_TRUE(waitFor("OnRspUserLogin", 1));
	char instrument[] = "rb2605";
	char *instruments[] = {instrument};
	ASSERT_EQ(0, api->SubscribeMarketData(instruments, 1));
	ASSERT_TRUE(front.WaitUntil([&] {
		for (const TFrontPackage &p : front.Received())
			if (p.header.TransactionId == 0x4401)
				return true;
		return false;
	}, kWaitMs));

	CFTDSpecificInstrumentField subscribed = {};
	strcpy(subscribed.InstrumentID, "rb2605");
	talk.SendOnSeries(0, 0, 0x4402, RecordWire(subscribed) + CFrontConversation::RspInfo(0, ""), 0);
	CFTDDepthMarketDataField tick = {};
	strcpy(tick.InstrumentID, "rb2605");
	tick.LastPrice = 3500;
	talk.SendOnSeries(0, 0, 0xF101, RecordWire(tick));
	ASSERT_TRUE(waitFor("OnRtnDepthMarketData", 1));
	EXPECT_EQ(1u, CountCalls(spi, "OnRspSubMarketData"));
	api->Release();
}

TEST(MdEndToEnd, ReleaseFromACallbackIsRefusedAndTheFacadeStaysUntilTheProgramReleases)
{
	ExpectReleaseFromACallbackRefused<COrvexFtdcMdApi, COrvexFtdcMdSpi>(
		[](const char *path) { return COrvexFtdcMdApi::CreateFtdcMdApi(path, false, false); });
}

// The factory hands its switches to the internal object in their order: the UDP switch
// alone takes market data over UDP (the multicast switch alone would be plain TCP), so the
// front's UDP side hears the UDP login that follows the login.
TEST(MdEndToEnd, UdpSwitchAloneSendsTheUdpLoginAfterTheLogin)
{
	CTempDir dir;
	CFakeFront front;
	CFrontConversation talk(front);
	CFakeUdpFront udp(front.GetPort());
	ASSERT_TRUE(udp.IsOpen());
	CRecordingMdSpi spi;
	COrvexFtdcMdApi *api = COrvexFtdcMdApi::CreateFtdcMdApi(dir.Prefix().c_str(), true, false);
	api->RegisterSpi(&spi);
	std::string location = front.GetLocation();
	api->RegisterFront(&location[0]);
	api->Init();
	ASSERT_TRUE(front.WaitUntil([&] { return CountCalls(spi, "OnFrontConnected") >= 1; }, kWaitMs));
	COrvexFtdcReqUserLoginField login = {};
	strcpy(login.BrokerID, "1001");
	strcpy(login.UserID, "md01");
	ASSERT_EQ(0, api->ReqUserLogin(&login, 1));
	// 77: the session id of the front's login answer.
	EXPECT_TRUE(front.WaitUntil([&] { return udp.Count(CFakeUdpFront::LoginBytes(77)) >= 1; }, kWaitMs));
	api->Release();
}

}  // namespace
