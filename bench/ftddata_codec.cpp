// Record-to-wire and wire-to-record conversion of two busy records, a depth market-data
// return and an order insert, beside a memcpy of the same record as the floor: the
// generated straight-line converters (what the request and answer paths call) and the
// describer's table walk. Each conversion row also times a memcpy of the record in
// alternating batches of the same run: the counter x_memcpy is the conversion's time over
// the memcpy's, memcpy_ns the memcpy's time per record. Batches are timed in the thread's
// CPU time, so that a neighbour taking the core does not count.
#include <string.h>
#include <time.h>

#include <vector>

#include <benchmark/benchmark.h>

#include "ftddata/FtdCodec.h"
#include "ftddata/FtdData.h"

namespace {

const int kBatch = 1024;
const int kBatches = 2000;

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

struct TableWalk
{
	template <typename Record>
	static void Encode(const Record &record, char *stream)
	{
		Record::m_Describe.StructToStream(reinterpret_cast<const char *>(&record), stream);
	}
	template <typename Record>
	static void Decode(Record &record, const char *stream, int length)
	{
		Record::m_Describe.StreamToStruct(reinterpret_cast<char *>(&record), stream, length);
	}
};

struct StraightLine
{
	template <typename Record>
	static void Encode(const Record &record, char *stream)
	{
		FTDStructToStream(record, stream);
	}
	template <typename Record>
	static void Decode(Record &record, const char *stream, int length)
	{
		FTDStreamToStruct(record, stream, length);
	}
};

template <typename Record>
void CopyRecord(const Record &record, char *copy)
{
	benchmark::DoNotOptimize(&record);
	memcpy(copy, &record, sizeof(Record));
	benchmark::ClobberMemory();
}

double ThreadNanoseconds()
{
	struct timespec now;
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// Alternates a batch of the operation with a batch of memcpys of the record; the row's
// time is the operation's per record (manual time, so a row runs a fixed number of
// batches: the memcpys take time the library would not count).
template <typename Record, typename Operation>
void AgainstMemcpy(benchmark::State &state, Operation operation)
{
	Record record = Sample<Record>();
	std::vector<char> copy(sizeof(Record));
	double operationNs = 0;
	double memcpyNs = 0;
	for (auto _ : state) {
		double start = ThreadNanoseconds();
		for (int i = 0; i < kBatch; i++)
			operation();
		double middle = ThreadNanoseconds();
		for (int i = 0; i < kBatch; i++)
			CopyRecord(record, copy.data());
		double end = ThreadNanoseconds();
		operationNs += middle - start;
		memcpyNs += end - middle;
		state.SetIterationTime((middle - start) / 1e9 / kBatch);
	}
	state.counters["memcpy_ns"] = memcpyNs / static_cast<double>(state.iterations() * kBatch);
	state.counters["x_memcpy"] = operationNs / memcpyNs;
	state.SetBytesProcessed(state.iterations() * Record::m_Describe.m_nStreamSize);
}

template <typename Record, typename Converter>
void StructToStream(benchmark::State &state)
{
	Record record = Sample<Record>();
	std::vector<char> wire(Record::m_Describe.m_nStreamSize);
	AgainstMemcpy<Record>(state, [&] {
		benchmark::DoNotOptimize(&record);
		Converter::Encode(record, wire.data());
		benchmark::ClobberMemory();
	});
}

template <typename Record, typename Converter>
void StreamToStruct(benchmark::State &state)
{
	Record record = Sample<Record>();
	std::vector<char> wire(Record::m_Describe.m_nStreamSize);
	StraightLine::Encode(record, wire.data());
	AgainstMemcpy<Record>(state, [&] {
		benchmark::DoNotOptimize(wire.data());
		Converter::Decode(record, wire.data(), static_cast<int>(wire.size()));
		benchmark::ClobberMemory();
	});
}

template <typename Record>
void Memcpy(benchmark::State &state)
{
	Record record = Sample<Record>();
	std::vector<char> copy(sizeof(Record));
	for (auto _ : state)
		CopyRecord(record, copy.data());
	state.SetBytesProcessed(state.iterations() * sizeof(Record));
}

}  // namespace

BENCHMARK(Memcpy<CFTDDepthMarketDataField>);
BENCHMARK(StructToStream<CFTDDepthMarketDataField, StraightLine>)->UseManualTime()->Iterations(kBatches);
BENCHMARK(StreamToStruct<CFTDDepthMarketDataField, StraightLine>)->UseManualTime()->Iterations(kBatches);
BENCHMARK(StructToStream<CFTDDepthMarketDataField, TableWalk>)->UseManualTime()->Iterations(kBatches);
BENCHMARK(StreamToStruct<CFTDDepthMarketDataField, TableWalk>)->UseManualTime()->Iterations(kBatches);
BENCHMARK(Memcpy<CFTDInputOrderField>);
BENCHMARK(StructToStream<CFTDInputOrderField, StraightLine>)->UseManualTime()->Iterations(kBatches);
BENCHMARK(StreamToStruct<CFTDInputOrderField, StraightLine>)->UseManualTime()->Iterations(kBatches);
BENCHMARK(StructToStream<CFTDInputOrderField, TableWalk>)->UseManualTime()->Iterations(kBatches);
BENCHMARK(StreamToStruct<CFTDInputOrderField, TableWalk>)->UseManualTime()->Iterations(kBatches);
