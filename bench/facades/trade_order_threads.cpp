// Many program threads sending orders at once through liborvextrade, against a bench front
// (another process) that answers each order at once: each thread calls ReqOrderInsert and
// then sleeps, for 10 s (arguments: 16 threads sleeping 100 us, 8 sleeping 1 ms). Reported:
// the calls per second (orders_per_s), the refused calls (refused), the call's own time
// (call_p50_us, call_p99_us, call_max_us) and the time from the call to its answer's
// callback (return_p50_us, return_p99_us, return_max_us; unanswered counts the orders taken
// whose answer had not come 10 s after the last call). Meant to run with more busy threads
// than cores, the front on cores of its own:
//   ORVEX_BENCH_FRONT_CPUS=4-7 taskset -c 2,3 build/rel/bench/facades/bench_trade_order_threads
#include <time.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "FrontProcess.h"
#include "OrvexFtdcTraderApi.h"
#include "TraderLoginSpi.h"

namespace {

const int kThreads = 16;  // at most
const int64_t kRunNs = 10000000000;
// Request ids of thread t are t * kIdsPerThread and up.
const int kIdsPerThread = 150000;

// Notes when each order's answer comes, by request id.
class CAnsweredSpi : public CLoginSpi
{
public:
	explicit CAnsweredSpi(COrvexFtdcTraderApi *api)
		: CLoginSpi(api), m_sentNs(static_cast<size_t>(kThreads) * kIdsPerThread),
		  m_answeredNs(m_sentNs.size())
	{
	}
	void OnRspOrderInsert(COrvexFtdcInputOrderField *, COrvexFtdcRspInfoField *, int nRequestID, bool) override
	{
		if (nRequestID >= 0 && static_cast<size_t>(nRequestID) < m_answeredNs.size())
			m_answeredNs[static_cast<size_t>(nRequestID)].store(NowNs(), std::memory_order_relaxed);
		m_answers.fetch_add(1, std::memory_order_relaxed);
	}

	std::vector<std::atomic<int64_t>> m_sentNs;
	std::vector<std::atomic<int64_t>> m_answeredNs;
	std::atomic<int64_t> m_answers{0};
};

struct TSetup
{
	CScratchDir dir;
	CFrontProcess front{"--answer-orders"};
	COrvexFtdcTraderApi *api = nullptr;
	std::unique_ptr<CAnsweredSpi> spi;
};
TSetup *g_setup;

// One sending thread: its calls' durations; refused counts refusals.
void Send(int thread, int64_t until, long pauseNs, std::vector<int64_t> &calls, std::atomic<int> &refused)
{
	calls.reserve(kIdsPerThread);
	COrvexFtdcInputOrderField order = BenchOrder();
	CAnsweredSpi &spi = *g_setup->spi;
	for (int i = 0; i < kIdsPerThread && NowNs() < until; ++i)
	{
		int id = thread * kIdsPerThread + i;
		snprintf(order.OrderRef, sizeof(order.OrderRef), "%d", id);
		int64_t start = NowNs();
		spi.m_sentNs[static_cast<size_t>(id)].store(start, std::memory_order_relaxed);
		if (g_setup->api->ReqOrderInsert(&order, id) != 0)
		{
			refused++;
			spi.m_sentNs[static_cast<size_t>(id)].store(0, std::memory_order_relaxed);
		}
		calls.push_back(NowNs() - start);
		timespec pause = {0, pauseNs};
		nanosleep(&pause, nullptr);
	}
}

void Report(benchmark::State &state, const std::string &prefix, std::vector<int64_t> &ns)
{
	CLatencies latencies;
	for (int64_t value : ns)
		latencies.Add(value);
	latencies.Report(state, prefix);
	state.counters[prefix + "max_us"] = latencies.PercentileUs(1.0);
}

void BM_OrdersFromThreads(benchmark::State &state)
{
	const int threadCount = static_cast<int>(state.range(0));
	const long pauseNs = static_cast<long>(state.range(1)) * 1000;
	CAnsweredSpi &spi = *g_setup->spi;
	std::vector<int64_t> calls;
	std::vector<int64_t> returns;
	int64_t sent = 0;
	int64_t unanswered = 0;
	int64_t elapsedNs = 0;
	std::atomic<int> refused{0};
	for (auto _ : state)
	{
		for (size_t id = 0; id < static_cast<size_t>(threadCount) * kIdsPerThread; ++id)
			spi.m_answeredNs[id].store(0);
		int64_t answersBefore = spi.m_answers.load();
		std::vector<std::vector<int64_t>> perThread(static_cast<size_t>(threadCount));
		int64_t start = NowNs();
		std::vector<std::thread> threads;
		for (int t = 0; t < threadCount; ++t)
			threads.emplace_back(Send, t, start + kRunNs, pauseNs, std::ref(perThread[static_cast<size_t>(t)]),
				std::ref(refused));
		for (std::thread &thread : threads)
			thread.join();
		elapsedNs = NowNs() - start;
		for (const std::vector<int64_t> &one : perThread)
		{
			calls.insert(calls.end(), one.begin(), one.end());
			sent += static_cast<int64_t>(one.size());
		}
		int64_t last = NowNs();
		while (spi.m_answers.load() - answersBefore < sent - refused.load() && NowNs() - last < kRunNs)
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		for (int t = 0; t < threadCount; ++t)
			for (size_t i = 0; i < perThread[static_cast<size_t>(t)].size(); ++i)
			{
				size_t id = static_cast<size_t>(t) * kIdsPerThread + i;
				int64_t answered = spi.m_answeredNs[id].load();
				if (spi.m_sentNs[id].load() == 0)
					continue;  // refused
				if (answered == 0)
					unanswered++;
				else
					returns.push_back(answered - spi.m_sentNs[id].load());
			}
	}
	state.counters["orders_per_s"] = static_cast<double>(sent) * 1e9 / static_cast<double>(elapsedNs);
	state.counters["refused"] = refused.load();
	state.counters["unanswered"] = static_cast<double>(unanswered);
	Report(state, "call_", calls);
	Report(state, "return_", returns);
}

}  // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	g_setup = new TSetup;
	g_setup->api = COrvexFtdcTraderApi::CreateFtdcTraderApi(g_setup->dir.c_str());
	g_setup->spi.reset(new CAnsweredSpi(g_setup->api));
	g_setup->api->RegisterSpi(g_setup->spi.get());
	std::string location = g_setup->front.Location();
	g_setup->api->RegisterFront(&location[0]);
	g_setup->api->Init();
	int64_t start = NowNs();
	while (!g_setup->spi->m_loggedIn)
		if (NowNs() - start > 20000000000)
			abort();
	g_setup->front.Read();  // ready: the front answers orders from now on

	// {threads, pause in us}; the answers of one run are all in before the next begins.
	benchmark::RegisterBenchmark("BM_OrdersFromThreads", BM_OrdersFromThreads)
		->Args({16, 100})->Args({8, 1000})->ArgNames({"threads", "pause_us"})
		->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	g_setup->api->Release();
	g_setup->api = nullptr;
	delete g_setup;
	return 0;
}
