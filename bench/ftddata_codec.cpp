// Record-to-wire and wire-to-record conversion of two busy records, beside a memcpy of the
// same record as the floor: a depth market-data return and an order insert.
#include <string.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "ftddata/FtdData.h"

namespace {

template <typename Record>
Record Sample()
{
	Record r;
	memset(&r, 0, sizeof(r));
	const CFieldDescribe &d = Record::m_Describe;
	char *p = reinterpret_cast<char *>(&r);
	for (int i = 0; i < d.m_nTotalMember; i++) {
		const TMemberDesc &m = d.m_MemberDesc[i];
		for (int b = 0; b < m.nSize - (m.nType == MT_CHARS ? 1 : 0); b++)
			p[m.nStructOffset + b] = static_cast<char>('0' + (i + b) % 10);
	}
	return r;
}

template <typename Record>
void StructToStream(benchmark::State &state)
{
	Record record = Sample<Record>();
	std::vector<char> wire(Record::m_Describe.m_nStreamSize);
	for (auto _ : state) {
		benchmark::DoNotOptimize(&record);
		Record::m_Describe.StructToStream(reinterpret_cast<const char *>(&record), wire.data());
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(state.iterations() * Record::m_Describe.m_nStreamSize);
}

template <typename Record>
void StreamToStruct(benchmark::State &state)
{
	Record record = Sample<Record>();
	std::vector<char> wire(Record::m_Describe.m_nStreamSize);
	Record::m_Describe.StructToStream(reinterpret_cast<const char *>(&record), wire.data());
	for (auto _ : state) {
		benchmark::DoNotOptimize(wire.data());
		Record::m_Describe.StreamToStruct(reinterpret_cast<char *>(&record), wire.data(),
						  static_cast<int>(wire.size()));
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(state.iterations() * Record::m_Describe.m_nStreamSize);
}

template <typename Record>
void Memcpy(benchmark::State &state)
{
	Record record = Sample<Record>();
	std::vector<char> copy(sizeof(Record));
	for (auto _ : state) {
		benchmark::DoNotOptimize(&record);
		memcpy(copy.data(), &record, sizeof(Record));
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(state.iterations() * sizeof(Record));
}

}  // namespace

BENCHMARK(Memcpy<CFTDDepthMarketDataField>);
BENCHMARK(StructToStream<CFTDDepthMarketDataField>);
BENCHMARK(StreamToStruct<CFTDDepthMarketDataField>);
BENCHMARK(Memcpy<CFTDInputOrderField>);
BENCHMARK(StructToStream<CFTDInputOrderField>);
BENCHMARK(StreamToStruct<CFTDInputOrderField>);
