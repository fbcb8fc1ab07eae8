// Receiving depth market data through the user API on one core: frame bytes as the front
// sends them (XMP, compression, FTDC) read by the session from a channel that is a script
// in memory, handed to the API object's package handling, stored, and delivered to
// OnRtnDepthMarketData of a callback object that only counts. No socket, no reactor loop.
// Beside it, in the same loop, the same bytes through the FTDC layer alone and through the
// FTDC layer with the record's conversion.
//   cmake --build build/rel --target bench_userapi_receive
//   taskset -c 2 build/rel/bench/bench_userapi_receive --benchmark_repetitions=5
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "DepthFeed.h"
#include "LoopChannel.h"
#include "PackageCounter.h"
#include "PairedRun.h"
#include "event/SelectReactor.h"
#include "ftdcprotocol/FTDCSession.h"
#include "userapi/OrvexFtdcUserApiImpl.h"

namespace {

class CCountingSpi final : public COrvexFtdcUserSpi
{
public:
	void OnRtnDepthMarketData(COrvexFtdcDepthMarketDataField *depth) override
	{
		m_count++;
		m_sum += depth->LastPrice;
	}
	long m_count = 0;
	double m_sum = 0;
};

// A session over its own copy of the stream, handing its packages to a handler. A step is
// several reads, hundreds of packages, so that each turn starts warm.
class CReceiver
{
public:
	CReceiver(const std::string &stream, CFTDCSessionCallback *handler)
		: m_session(new CFTDCSession(&m_reactor, new CLoopChannel(stream)))
	{
		m_session->RegisterPackageHandler(handler);
	}
	~CReceiver() { delete m_session; }
	void operator()()
	{
		for (int i = 0; i < 8; i++)
			m_session->HandleInput();
	}

private:
	CSelectReactor m_reactor;
	CFTDCSession *m_session;
};

// range(0): 0 plain frames, 1 zero-run coded; range(1): instruments, in a shuffled order.
void DepthMarketDataReceive(benchmark::State &state)
{
	bool zeroRun = state.range(0) != 0;
	int instruments = static_cast<int>(state.range(1));
	std::string stream = DepthStream(instruments, zeroRun);
	char pattern[] = "/tmp/orvex-bench-XXXXXX";
	std::string dir = std::string(mkdtemp(pattern)) + "/";
	COrvexFtdcUserApiImpl *api = new COrvexFtdcUserApiImpl(dir.c_str(), new CSelectReactor, false, false);
	CCountingSpi spi;
	api->RegisterSpi(&spi);
	CPackageCounter layerOnly(false);
	CPackageCounter converting(true);
	{
		CReceiver product(stream, api);
		CReceiver ftdc(stream, &layerOnly);
		CReceiver ftdcConvert(stream, &converting);
		std::array<double, 3> seconds =
			RunPaired(state, std::ref(product), std::ref(ftdc), std::ref(ftdcConvert));
		double productNs = seconds[0] * 1e9 / static_cast<double>(spi.m_count);
		ReportNs(state, productNs);
		ReportRatio(state, "ftdc", productNs,
		            seconds[1] * 1e9 / static_cast<double>(layerOnly.m_count));
		ReportRatio(state, "ftdc_convert", productNs,
		            seconds[2] * 1e9 / static_cast<double>(converting.m_count));
	}
	state.SetItemsProcessed(spi.m_count);
	state.counters["frame_bytes"] =
		static_cast<double>(stream.size()) / static_cast<double>(std::max(64, instruments));
	benchmark::DoNotOptimize(spi.m_sum);
	api->Release();
	for (const char *name : {"DialogRsp.con", "QueryRsp.con", "TradingDay.con"})
		unlink((dir + name).c_str());
	rmdir(dir.c_str());
}
BENCHMARK(DepthMarketDataReceive)
	->ArgNames({"zerorun", "instruments"})
	->Args({0, 1})
	->Args({1, 1})
	->Args({0, 64})
	->Args({1, 64})
	->Args({0, 10000})
	->Args({1, 10000})
	->UseManualTime();

// The comparison alone: the FTDC layer with the record's conversion, no user API.
void FTDCReceiveConvert(benchmark::State &state)
{
	std::string stream = DepthStream(static_cast<int>(state.range(1)), state.range(0) != 0);
	CPackageCounter converting(true);
	CReceiver receiver(stream, &converting);
	for (auto _ : state)
		receiver();
	state.SetItemsProcessed(converting.m_count);
}
BENCHMARK(FTDCReceiveConvert)->ArgNames({"zerorun", "instruments"})->Args({0, 64})->Args({1, 64});

} // namespace
