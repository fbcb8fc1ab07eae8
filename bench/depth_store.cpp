// The depth market-data store on one core at 1, 64 and 10,000 instruments: looking up an
// instrument's stored record, beside std::unordered_map from std::string to the record; and
// the update from a whole received record, beside the same update in a store of one
// instrument. The instruments come in a shuffled order, not the order they were stored in;
// the received record is hot, as it is after its conversion.
//   cmake --build build/rel --target bench_depth_store
//   taskset -c 2 build/rel/bench/bench_depth_store --benchmark_repetitions=5
#include <string.h>

#include <string>
#include <unordered_map>
#include <vector>

#include <benchmark/benchmark.h>

#include "DepthFeed.h"
#include "PairedRun.h"
#include "userapi/OrvexTopicDepthMarketDataStorage.h"

namespace {

const int kBatch = 1000;

struct TId
{
	char text[31];
};

// A store of the first n instruments of a market of m, their ids and the order they are
// asked for in.
class CStoreRig
{
public:
	CStoreRig(int instruments, int market)
	{
		for (int i = 0; i < instruments; i++) {
			CFTDDepthMarketDataField record = SampleDepth(i, market);
			COrvexTopicDepthMarketDataField *stored = m_store.Update(&record);
			TId id;
			memcpy(id.text, record.InstrumentID, sizeof(id.text));
			m_ids.push_back(id);
			m_map[record.InstrumentID] = stored;
			m_keys.push_back(record.InstrumentID);
		}
		while (m_order.size() < static_cast<size_t>(kBatch)) {
			std::vector<int> round =
				ShuffledInstruments(instruments, static_cast<unsigned>(m_order.size()) + 2);
			m_order.insert(m_order.end(), round.begin(), round.end());
		}
	}
	// The next instrument asked for.
	int Next()
	{
		int instrument = m_order[m_cursor];
		m_cursor = m_cursor + 1 == m_order.size() ? 0 : m_cursor + 1;
		return instrument;
	}

	COrvexTopicDepthMarketDataStorage m_store;
	std::vector<TId> m_ids;
	std::unordered_map<std::string, COrvexTopicDepthMarketDataField *> m_map;
	std::vector<std::string> m_keys;

private:
	std::vector<int> m_order;
	size_t m_cursor = 0;
};

void DepthStoreLookup(benchmark::State &state)
{
	CStoreRig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)));
	uintptr_t found = 0;
	auto store = [&] {
		for (int k = 0; k < kBatch; k++)
			found += reinterpret_cast<uintptr_t>(
				rig.m_store.Find(rig.m_ids[static_cast<size_t>(rig.Next())].text));
	};
	auto map = [&] {
		for (int k = 0; k < kBatch; k++)
			found += reinterpret_cast<uintptr_t>(
				rig.m_map.find(rig.m_keys[static_cast<size_t>(rig.Next())])->second);
	};
	std::array<double, 2> seconds = RunPaired(state, store, map);
	benchmark::DoNotOptimize(found);
	double lookups = static_cast<double>(state.iterations()) * kBatch;
	ReportNs(state, seconds[0] * 1e9 / lookups);
	ReportRatio(state, "unordered_map", seconds[0] * 1e9 / lookups, seconds[1] * 1e9 / lookups);
	state.SetItemsProcessed(static_cast<int64_t>(lookups));
}
BENCHMARK(DepthStoreLookup)->ArgName("instruments")->Arg(1)->Arg(64)->Arg(10000)->UseManualTime();

// The comparison alone: std::unordered_map<std::string, record *>, keys made beforehand.
void UnorderedMapLookup(benchmark::State &state)
{
	CStoreRig rig(static_cast<int>(state.range(0)), static_cast<int>(state.range(0)));
	uintptr_t found = 0;
	for (auto _ : state)
		for (int k = 0; k < kBatch; k++)
			found += reinterpret_cast<uintptr_t>(
				rig.m_map.find(rig.m_keys[static_cast<size_t>(rig.Next())])->second);
	benchmark::DoNotOptimize(found);
	state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(UnorderedMapLookup)->ArgName("instruments")->Arg(1)->Arg(64)->Arg(10000);

// The received record stays in one place, as after its conversion; its id comes from a table
// of ids in the order the rig asks, and its prices change from one update to the next.
void UpdateBatch(COrvexTopicDepthMarketDataStorage &store, const std::vector<TId> &ids,
                 CStoreRig &order, CFTDDepthMarketDataField &received)
{
	for (int k = 0; k < kBatch; k++) {
		memcpy(received.InstrumentID, ids[static_cast<size_t>(order.Next())].text,
		       sizeof(received.InstrumentID));
		received.LastPrice += 0.2;
		received.BidPrice1 = received.LastPrice - 0.2;
		store.Update(&received);
	}
}

void DepthStoreUpdate(benchmark::State &state)
{
	int instruments = static_cast<int>(state.range(0));
	CStoreRig rig(instruments, instruments);
	// The one instrument has an id of the same kind as the many, and its ids are read from a
	// table of the same size in the same order: only the store differs.
	CStoreRig one(1, instruments);
	std::vector<TId> oneIds(rig.m_ids.size(), one.m_ids[0]);
	CFTDDepthMarketDataField received = SampleDepth(0, instruments);
	auto many = [&] { UpdateBatch(rig.m_store, rig.m_ids, rig, received); };
	auto single = [&] { UpdateBatch(one.m_store, oneIds, rig, received); };
	std::array<double, 2> seconds = RunPaired(state, many, single);
	double updates = static_cast<double>(state.iterations()) * kBatch;
	ReportNs(state, seconds[0] * 1e9 / updates);
	ReportRatio(state, "one_instrument", seconds[0] * 1e9 / updates, seconds[1] * 1e9 / updates);
	state.SetItemsProcessed(static_cast<int64_t>(updates));
}
BENCHMARK(DepthStoreUpdate)->ArgName("instruments")->Arg(1)->Arg(64)->Arg(10000)->UseManualTime();

} // namespace
