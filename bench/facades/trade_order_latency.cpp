// ReqOrderInsert to the front's receipt through liborvextrade, as a program links it: the
// program stamps before the call, the bench front (another process) stamps the insertion when
// its session has decoded the package. One order in flight at a time; the front answers none.
// The call's own time is reported beside it (call_p50_us, call_p99_us).
#include <atomic>
#include <memory>

#include "FrontProcess.h"
#include "OrvexFtdcTraderApi.h"

namespace {

const int kIterations = 20000;

class CLoginSpi : public COrvexFtdcTraderSpi
{
public:
	explicit CLoginSpi(COrvexFtdcTraderApi *api) : m_api(api) {}

	void OnFrontConnected() override
	{
		COrvexFtdcReqUserLoginField login = {};
		snprintf(login.BrokerID, sizeof(login.BrokerID), "9999");
		snprintf(login.UserID, sizeof(login.UserID), "bench");
		m_api->ReqUserLogin(&login, 1);
	}
	void OnRspUserLogin(COrvexFtdcRspUserLoginField *, COrvexFtdcRspInfoField *, int, bool) override
	{
		m_loggedIn = true;
	}

	std::atomic<bool> m_loggedIn{false};

private:
	COrvexFtdcTraderApi *m_api;
};

struct TSetup
{
	CScratchDir dir;
	CFrontProcess front;
	COrvexFtdcTraderApi *api = nullptr;
	std::unique_ptr<CLoginSpi> spi;
};
TSetup *g_setup;

void BM_ReqOrderInsertToFront(benchmark::State &state)
{
	COrvexFtdcInputOrderField order = {};
	snprintf(order.BrokerID, sizeof(order.BrokerID), "9999");
	snprintf(order.InvestorID, sizeof(order.InvestorID), "bench");
	snprintf(order.InstrumentID, sizeof(order.InstrumentID), "rb2605");
	order.OrderPriceType = '2';
	order.Direction = '0';
	order.CombOffsetFlag[0] = '0';
	order.CombHedgeFlag[0] = '1';
	order.LimitPrice = 3500;
	order.VolumeTotalOriginal = 1;
	order.MinVolume = 1;
	CLatencies latencies, calls;
	latencies.Reserve(kIterations);
	calls.Reserve(kIterations);
	int requestId = 1;
	for (auto _ : state)
	{
		snprintf(order.OrderRef, sizeof(order.OrderRef), "%d", ++requestId);
		int64_t start = NowNs();
		int code = g_setup->api->ReqOrderInsert(&order, requestId);
		calls.Add(NowNs() - start);
		if (code != 0)
		{
			state.SkipWithError("ReqOrderInsert refused");
			return;
		}
		latencies.Add(g_setup->front.Read() - start);
	}
	latencies.Report(state);
	// The call alone: what the program's thread spends before the API thread takes over.
	calls.Report(state, "call_");
}

}  // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	g_setup = new TSetup;
	g_setup->api = COrvexFtdcTraderApi::CreateFtdcTraderApi(g_setup->dir.c_str());
	g_setup->spi.reset(new CLoginSpi(g_setup->api));
	g_setup->api->RegisterSpi(g_setup->spi.get());
	std::string location = g_setup->front.Location();
	g_setup->api->RegisterFront(&location[0]);
	g_setup->api->SubscribePrivateTopic(ORVEX_RESUME_FROM_NOW);
	g_setup->api->SubscribePublicTopic(ORVEX_RESUME_FROM_NOW);
	g_setup->api->Init();
	int64_t start = NowNs();
	while (!g_setup->spi->m_loggedIn)
		if (NowNs() - start > 20000000000)
			abort();
	g_setup->front.Read();  // ready: the front stamps orders from now on

	benchmark::RegisterBenchmark("BM_ReqOrderInsertToFront", BM_ReqOrderInsertToFront)
		->Iterations(kIterations)->UseRealTime();
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	g_setup->api->Release();
	g_setup->api = nullptr;
	delete g_setup;
	return 0;
}
