// Costs of the flow building blocks on the request path: a bounded cached flow as the user
// API builds it, the cache list beneath it, the counter file write per received package, and
// the pointer index of the market-data store.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "datastruct/CacheList.h"
#include "datastruct/CachedFlow.h"
#include "datastruct/CounterFlow.h"
#include "datastruct/FlowReader.h"
#include "datastruct/Index.h"

static void CachedFlowAppend(benchmark::State &state)
{
	CCachedFlow flow(false, 10000, 10000);
	// The argument is the message length in bytes, 64 or 512, so the append cost can be compared
	// across sizes.
	std::vector<char> message(static_cast<size_t>(state.range(0)), 'm');
	for (auto _ : state) {
		int id = flow.Append(message.data(), static_cast<int>(message.size()));
		benchmark::DoNotOptimize(id);
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CachedFlowAppend)->Arg(64)->Arg(512);

static void CachedFlowAppendAndRead(benchmark::State &state)
{
	CCachedFlow flow(false, 10000, 10000);
	CFlowReader reader;
	// Attached at position 0 and read once after each append, the reader keeps pace with the
	// writer.
	reader.AttachFlow(&flow, 0);
	char message[256] = {0};
	char buffer[256];
	for (auto _ : state) {
		flow.Append(message, sizeof(message));
		benchmark::DoNotOptimize(reader.GetNext(buffer, sizeof(buffer)));
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CachedFlowAppendAndRead);

static void CacheListPushPop(benchmark::State &state)
{
	CCacheList list(20000);
	char data[200] = {0};
	for (auto _ : state) {
		// Each push is paired with a pop of the same length, so the timing covers both ends of the
		// list together.
		list.PushBack(data, sizeof(data));
		benchmark::DoNotOptimize(list.PopFront(sizeof(data)));
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(CacheListPushPop);

static void CounterFlowAppend(benchmark::State &state)
{
	// mkdtemp replaces the trailing XXXXXX in place; on failure the benchmark is skipped.
	char dir[] = "/tmp/orvex-bench-XXXXXX";
	if (mkdtemp(dir) == nullptr) {
		state.SkipWithError("mkdtemp failed");
		return;
	}
	std::string prefix = std::string(dir) + "/";
	{
		CCounterFlow flow("Private", prefix.c_str(), false);
		for (auto _ : state)
			benchmark::DoNotOptimize(flow.Append(nullptr, 0));
		state.SetItemsProcessed(state.iterations());
	}
	unlink((prefix + "Private.con").c_str());
	rmdir(dir);
}
BENCHMARK(CounterFlowAppend);

struct Key
{
	int series;
	int instrument;
};

static int CompareKeys(const void *a, const void *b)
{
	const Key *x = static_cast<const Key *>(a);
	const Key *y = static_cast<const Key *>(b);
	// Orders by series, then by instrument, returning -1, 0 or 1 explicitly instead of subtracting
	// the fields.
	if (x->series != y->series)
		return x->series < y->series ? -1 : 1;
	if (x->instrument != y->instrument)
		return x->instrument < y->instrument ? -1 : 1;
	return 0;
}

static void IndexSearch(benchmark::State &state)
{
	int n = static_cast<int>(state.range(0));
	// Sized once and never resized, so the pointers handed to the index stay valid throughout.
	std::vector<Key> keys(static_cast<size_t>(n));
	CIndex index(CompareKeys);
	for (int i = 0; i < n; i++) {
		// 7919 shares no factor with 1000 or 100000, so (i * 7919) % n gives every instrument once
		// in scrambled order; for n = 1000, i = 3 gives series 3, instrument 23757 % 1000 = 757.
		keys[static_cast<size_t>(i)] = Key{i % 4, (i * 7919) % n};
		index.addObject(&keys[static_cast<size_t>(i)]);
	}
	int i = 0;
	for (auto _ : state) {
		benchmark::DoNotOptimize(index.searchFirstEqual(&keys[static_cast<size_t>(i)]));
		i = (i + 1) % n;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(IndexSearch)->Arg(1000)->Arg(100000);

static void IndexAddRemove(benchmark::State &state)
{
	int n = static_cast<int>(state.range(0));
	std::vector<Key> keys(static_cast<size_t>(n));
	CIndex index(CompareKeys);
	for (int i = 0; i < n; i++) {
		// All keys share series 0, so the order rests only on the instrument number.
		keys[static_cast<size_t>(i)] = Key{0, (i * 7919) % n};
		index.addObject(&keys[static_cast<size_t>(i)]);
	}
	int i = 0;
	for (auto _ : state) {
		// Removing and re-adding the same pointer keeps the index at n entries across iterations.
		index.removeObject(&keys[static_cast<size_t>(i)]);
		index.addObject(&keys[static_cast<size_t>(i)]);
		i = (i + 1) % n;
	}
	state.SetItemsProcessed(state.iterations());
}
BENCHMARK(IndexAddRemove)->Arg(1000)->Arg(100000);
