// Latency of handing work to a reactor thread: from a program thread's PostEvent (or
// SendEvent) to the handler running on the loop. The idle case posts while the loop is
// blocked in its 1 ms descriptor wait, so it measures the wake-up.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "event/EventHandler.h"
#include "event/SelectReactor.h"

namespace {

typedef std::chrono::steady_clock Clock;

long long NowNs()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

class CStampHandler : public CEventHandler
{
public:
	explicit CStampHandler(CReactor *reactor) : CEventHandler(reactor) {}
	int HandleEvent(int, unsigned int, void *) override
	{
		m_handledAt.store(NowNs(), std::memory_order_release);
		m_count.fetch_add(1, std::memory_order_release);
		return 0;
	}
	std::atomic<long long> m_handledAt{0};
	std::atomic<long> m_count{0};
};

void ReportPercentiles(benchmark::State &state, std::vector<double> &us)
{
	if (us.empty())
		return;
	std::sort(us.begin(), us.end());
	state.counters["p50_us"] = us[us.size() / 2];
	state.counters["p99_us"] = us[std::min(us.size() - 1, us.size() * 99 / 100)];
	state.counters["max_us"] = us.back();
}

// Posts one event and spins until the handler has run. idleUs > 0 leaves the loop that long
// between posts, so that each post finds it blocked in its wait.
void PostLatency(benchmark::State &state, int idleUs)
{
	CSelectReactor reactor;
	CStampHandler handler(&reactor);
	reactor.Create();
	std::vector<double> latencies;
	latencies.reserve(100000);
	for (auto _ : state) {
		if (idleUs > 0)
			std::this_thread::sleep_for(std::chrono::microseconds(idleUs));
		long before = handler.m_count.load(std::memory_order_acquire);
		long long postedAt = NowNs();
		handler.PostEvent(0x10, 0, nullptr);
		while (handler.m_count.load(std::memory_order_acquire) == before) {
		}
		double seconds = static_cast<double>(handler.m_handledAt.load() - postedAt) / 1e9;
		state.SetIterationTime(seconds);
		latencies.push_back(seconds * 1e6);
	}
	reactor.Stop(0);
	reactor.Join();
	ReportPercentiles(state, latencies);
}

void BM_PostToHandlerIdleLoop(benchmark::State &state) { PostLatency(state, 300); }
BENCHMARK(BM_PostToHandlerIdleLoop)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(5000);

void BM_PostToHandlerBackToBack(benchmark::State &state) { PostLatency(state, 0); }
BENCHMARK(BM_PostToHandlerBackToBack)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(20000);

// A synchronous send: the caller blocks until the loop has run the handler and answered.
void BM_SendEventRoundTrip(benchmark::State &state)
{
	CSelectReactor reactor;
	CStampHandler handler(&reactor);
	reactor.Create();
	std::vector<double> latencies;
	latencies.reserve(100000);
	for (auto _ : state) {
		long long sentAt = NowNs();
		handler.SendEvent(0x10, 0, nullptr);
		latencies.push_back(static_cast<double>(NowNs() - sentAt) / 1e3);
	}
	reactor.Stop(0);
	reactor.Join();
	ReportPercentiles(state, latencies);
}
BENCHMARK(BM_SendEventRoundTrip)->Unit(benchmark::kMicrosecond)->Iterations(20000);

// Many posts in a row, the loop draining them concurrently.
void BM_PostThroughput(benchmark::State &state)
{
	CSelectReactor reactor;
	CStampHandler handler(&reactor);
	reactor.Create();
	long posted = 0;
	for (auto _ : state) {
		while (!handler.PostEvent(0x10, 0, nullptr)) {
		}
		posted++;
	}
	while (handler.m_count.load() < posted) {
	}
	reactor.Stop(0);
	reactor.Join();
	state.SetItemsProcessed(posted);
}
BENCHMARK(BM_PostThroughput);

} // namespace
