// CPU time of idle trading API objects, as a program links them: N objects connect to the
// bench front (another process), log in and are then left alone, and the process's CPU time
// (user and system, every thread) over the wall-clock time of the measured intervals is
// reported in percent of one core (cpu_pct), with its share per object. The row with no
// object is the program's own floor, measured the same way.
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "FrontProcess.h"
#include "OrvexFtdcTraderApi.h"
#include "TraderLoginSpi.h"

namespace {

const int kIntervalMs = 1000;
const int64_t kLoginLimitNs = 30000000000;
// Lets the connects and logins settle before the clocks are read.
const int kSettleMs = 300;

int64_t ProcessCpuNs()
{
	rusage usage;
	getrusage(RUSAGE_SELF, &usage);
	auto ns = [](const timeval &t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_usec * 1000; };
	return ns(usage.ru_utime) + ns(usage.ru_stime);
}

// One API object with its callbacks and flow directory.
struct TObject
{
	CScratchDir dir;
	COrvexFtdcTraderApi *api = nullptr;
	std::unique_ptr<CLoginSpi> spi;
};

CFrontProcess *g_front;

void BM_IdleConnectedObjects(benchmark::State &state)
{
	std::vector<std::unique_ptr<TObject>> objects;
	std::string location = g_front->Location();
	for (int64_t i = 0; i < state.range(0); ++i)
	{
		objects.emplace_back(new TObject);
		TObject &object = *objects.back();
		object.api = COrvexFtdcTraderApi::CreateFtdcTraderApi(object.dir.c_str());
		object.spi.reset(new CLoginSpi(object.api));
		object.api->RegisterSpi(object.spi.get());
		object.api->RegisterFront(&location[0]);
		object.api->SubscribePrivateTopic(ORVEX_RESUME_FROM_NOW);
		object.api->SubscribePublicTopic(ORVEX_RESUME_FROM_NOW);
		object.api->Init();
	}
	int64_t start = NowNs();
	for (const std::unique_ptr<TObject> &object : objects)
		while (!object->spi->m_loggedIn)
		{
			if (NowNs() - start > kLoginLimitNs)
				abort();
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		}
	std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMs));

	int64_t cpuBefore = ProcessCpuNs();
	int64_t wallBefore = NowNs();
	for (auto _ : state)
		std::this_thread::sleep_for(std::chrono::milliseconds(kIntervalMs));
	double cpuPct = 100.0 * static_cast<double>(ProcessCpuNs() - cpuBefore) / static_cast<double>(NowNs() - wallBefore);

	state.counters["objects"] = static_cast<double>(objects.size());
	state.counters["cpu_pct"] = cpuPct;
	if (!objects.empty())
		state.counters["cpu_pct_per_object"] = cpuPct / static_cast<double>(objects.size());
	for (const std::unique_ptr<TObject> &object : objects)
		object->api->Release();
}

}  // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	g_front = new CFrontProcess("--answer-only");
	benchmark::RegisterBenchmark("BM_IdleConnectedObjects", BM_IdleConnectedObjects)
		->Arg(0)->Arg(1)->Arg(50)->Iterations(3)->UseRealTime()->Unit(benchmark::kMillisecond);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	delete g_front;
	return 0;
}
