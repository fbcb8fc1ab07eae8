// StructToStream / StreamToStruct of a quote-sized record, with a memcpy of the same record
// as the floor.
#include <stddef.h>
#include <string.h>

#include <benchmark/benchmark.h>

#include "datastruct/FieldDescribe.h"

namespace {

struct QuoteRecord
{
	char TradingDay[9];
	char InstrumentID[31];
	char ExchangeID[9];
	double LastPrice;
	double PreSettlementPrice;
	double OpenPrice;
	double HighestPrice;
	double LowestPrice;
	int Volume;
	double Turnover;
	double OpenInterest;
	char UpdateTime[9];
	int UpdateMillisec;
	double BidPrice1;
	int BidVolume1;
	double AskPrice1;
	int AskVolume1;
	double AveragePrice;
	char ActionDay[9];
};

void DescribeQuote();
// DescribeQuote is declared above so it can be handed to the descriptor's constructor here, before
// its own definition.
CFieldDescribe g_QuoteDescribe(0x2439, sizeof(QuoteRecord), "QuoteRecord", "", DescribeQuote);

// Registers one member with its type tag, its offset and size taken from QuoteRecord itself, and
// its name as written, so each entry follows the struct's real layout.
#define MEMBER(type, name) \
	g_QuoteDescribe.AddMember(type, offsetof(QuoteRecord, name), sizeof(QuoteRecord::name), #name)

void DescribeQuote()
{
	MEMBER(MT_CHARS, TradingDay);
	MEMBER(MT_CHARS, InstrumentID);
	MEMBER(MT_CHARS, ExchangeID);
	MEMBER(MT_DOUBLE, LastPrice);
	MEMBER(MT_DOUBLE, PreSettlementPrice);
	MEMBER(MT_DOUBLE, OpenPrice);
	MEMBER(MT_DOUBLE, HighestPrice);
	MEMBER(MT_DOUBLE, LowestPrice);
	MEMBER(MT_INT, Volume);
	MEMBER(MT_DOUBLE, Turnover);
	MEMBER(MT_DOUBLE, OpenInterest);
	MEMBER(MT_CHARS, UpdateTime);
	MEMBER(MT_INT, UpdateMillisec);
	MEMBER(MT_DOUBLE, BidPrice1);
	MEMBER(MT_INT, BidVolume1);
	MEMBER(MT_DOUBLE, AskPrice1);
	MEMBER(MT_INT, AskVolume1);
	MEMBER(MT_DOUBLE, AveragePrice);
	MEMBER(MT_CHARS, ActionDay);
}

QuoteRecord SampleQuote()
{
	QuoteRecord q;
	// Zeroing the whole record first leaves every unset field and all padding bytes at zero, so
	// each run works on the same bytes.
	memset(&q, 0, sizeof(q));
	strcpy(q.InstrumentID, "rb2501");
	q.LastPrice = 3521.0;
	q.Volume = 120034;
	q.BidPrice1 = 3520.0;
	q.AskPrice1 = 3522.0;
	return q;
}

void BM_StructToStream(benchmark::State &state)
{
	QuoteRecord q = SampleQuote();
	char wire[sizeof(QuoteRecord)];
	for (auto _ : state) {
		g_QuoteDescribe.StructToStream(reinterpret_cast<char *>(&q), wire);
		// DoNotOptimize and ClobberMemory keep the encoded buffer from being treated as dead and
		// the call from being dropped.
		benchmark::DoNotOptimize(wire);
		benchmark::ClobberMemory();
	}
	// Throughput is counted in the descriptor's stream size, while the memcpy floor counts
	// sizeof(QuoteRecord).
	state.SetBytesProcessed(state.iterations() * g_QuoteDescribe.m_nStreamSize);
}

void BM_StreamToStruct(benchmark::State &state)
{
	QuoteRecord q = SampleQuote();
	char wire[sizeof(QuoteRecord)];
	// The buffer is encoded once outside the loop, so only the decoding is timed.
	g_QuoteDescribe.StructToStream(reinterpret_cast<char *>(&q), wire);
	QuoteRecord out;
	for (auto _ : state) {
		g_QuoteDescribe.StreamToStruct(reinterpret_cast<char *>(&out), wire,
					       g_QuoteDescribe.m_nStreamSize);
		benchmark::DoNotOptimize(out);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(state.iterations() * g_QuoteDescribe.m_nStreamSize);
}

void BM_MemcpyFloor(benchmark::State &state)
{
	QuoteRecord q = SampleQuote();
	QuoteRecord out;
	for (auto _ : state) {
		// Marking the source as escaped keeps the compiler from folding a copy of a record it
		// knows in full.
		benchmark::DoNotOptimize(&q);
		memcpy(&out, &q, sizeof(q));
		benchmark::DoNotOptimize(out);
		benchmark::ClobberMemory();
	}
	state.SetBytesProcessed(state.iterations() * sizeof(QuoteRecord));
}

} // namespace

BENCHMARK(BM_StructToStream);
BENCHMARK(BM_StreamToStruct);
BENCHMARK(BM_MemcpyFloor);
