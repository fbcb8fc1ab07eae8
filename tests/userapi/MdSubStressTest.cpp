// UDP market data flowing into a callback that subscribes (a request: the API lock, taken
// while the store lock is held) while the TCP session of a real user API object drops again
// and again; each loss clears the store and ends the UDP session from the API thread, each
// new session logs in again. Run under ThreadSanitizer: no race, and no hang (a watchdog
// ends the process if the cycles stop).
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "event/SelectReactor.h"
#include "support/TempDir.h"
#include "MdSubHarness.h"
#include "support/FrontConversation.h"
#include "support/FrontWithUdpSide.h"
#include "support/WaitFor.h"
#include "support/Watchdog.h"
#include "userapi/UdpMDUserApiImplBase.h"

namespace
{

// The user API's callbacks doing what the user API's own hooks do for the UDP receiver:
// a new front session logs in over UDP, a lost one clears the store (store lock only, after
// the API lock) and ends the UDP session; market data subscribes.
class CStressSpi : public CRecordingMdSpi
{
public:
	void OnFrontConnected() override
	{
		connected++;
		udp.load()->ReqUdpUserLogin(static_cast<unsigned int>(1000 + connected.load()));
	}
	void OnFrontDisconnected(int) override
	{
		{
			CLockGuard guard(link->GetStoreLock());
			link->GetDepthStore().Clear();
		}
		udp.load()->forceSessionDisconnected();
		disconnected++;
	}
	void OnRtnDepthMarketData(COrvexFtdcDepthMarketDataField *data) override
	{
		char *ids[] = {data->InstrumentID};
		api.load()->SubscribeMarketData(ids, 1);
		delivered++;
	}

	std::atomic<COrvexFtdcUserApi *> api{nullptr};
	std::atomic<CUdpMDUserApiImplBase *> udp{nullptr};
	CTestLink *link = nullptr;
	std::atomic<int> connected{0};
	std::atomic<int> disconnected{0};
	std::atomic<int> delivered{0};
};

TEST(MdSubStress, SubscribingMarketDataCallbacksSurviveRepeatedTcpDrops)
{
	const int cycles = 10;
	CWatchdog watchdog(100, "the market-data cycles stopped (deadlock?)");
	CTempDir dir;
	CFrontWithUdpSide fronts;
	ASSERT_TRUE(fronts.IsOpen()) << "no port was free for both TCP and UDP";
	CFakeFront &front = fronts.Tcp();
	CFrontConversation conversation(front);
	CFakeUdpFront &udpFront = fronts.Udp();
	CTestLink link;
	CStressSpi spi;
	spi.link = &link;
	link.spi = &spi;

	CSelectReactor *reactor = new CSelectReactor;
	CUdpMDUserApiImplBase *udp = new CUdpMDUserApiImplBase(reactor);
	char location[64];
	ASSERT_TRUE(CUdpMDUserApiImplBase::MakeUdpLocation(front.GetLocation().c_str(), location, sizeof(location)));
	udp->RegisterFront(location);
	udp->RegFtdcTcpUserApiImpl(&link);
	spi.udp = udp;
	COrvexFtdcUserApi *api = COrvexFtdcUserApi::CreateFtdcUserApi(dir.Prefix().c_str(), false, false);
	spi.api = api;
	api->RegisterSpi(&spi);
	std::string tcp = front.GetLocation();
	api->RegisterFront(&tcp[0]);
	udp->Init();
	api->Init();

	std::atomic<bool> pumping{true};
	std::thread pump([&] {
		int n = 0;
		while (pumping) {
			std::string instrument = "IF26" + std::to_string(n++ % 10);
			udpFront.SendTo(DepthRecord({{"InstrumentID", instrument}, {"LastPrice", "4000.000"},
						     {"PreSettlementPrice", "3990.000"}}));
			std::this_thread::sleep_for(std::chrono::microseconds(200));
		}
	});

	// A failed wait ends the cycles, not the test: the pump and the API objects still stop.
	auto runCycles = [&] {
		for (int i = 0; i < cycles; i++) {
			ASSERT_TRUE(WaitFor([&] { return spi.connected.load() == i + 1; })) << "cycle " << i;
			int before = spi.delivered.load();
			ASSERT_TRUE(WaitFor([&] { return spi.delivered.load() > before + 5; })) << "cycle " << i;
			front.Drop(i);
			ASSERT_TRUE(WaitFor([&] { return spi.disconnected.load() == i + 1; })) << "cycle " << i;
		}
	};
	runCycles();
	pumping = false;
	pump.join();
	// Deliveries stop calling the user API: a delivery runs under the store lock, so once
	// the lock has been free no callback is left in it. Then the user API's thread ends
	// (its callbacks use the receiver), then the receiver.
	link.spi = nullptr;
	{
		CLockGuard drained(link.storeLock);
	}
	api->Release();
	udp->Release();
	// Everything the client sent has been handled before the conversation goes.
	for (int c = cycles; c < front.GetConnectionCount(); c++)
		EXPECT_GE(front.WaitForDisconnect(c), 0);
}

} // namespace
