// The compression layer's zero-run decoder alone, on one core, on depth-market-data
// packages as the front codes them (378 bytes decoded; 64 instruments in turn, whose prices
// differ, so that their codes differ too), beside a plain byte loop that writes the same
// 378 bytes one per step and beside memcpy of them (the floor).
//   cmake --build build/rel --target bench_zero_run_decode
//   taskset -c 2 build/rel/bench/bench_zero_run_decode --benchmark_repetitions=5
#include <string.h>

#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "DepthFeed.h"
#include "PairedRun.h"
#include "compressprotocol/CompressProtocol.h"
#include "compressprotocol/CompressUtil.h"

namespace {

const int kBatch = 100;

class CDecodeRig
{
public:
	CDecodeRig() : m_output(CRP_WORK_AREA)
	{
		for (int i = 0; i < kPackages; i++) {
			m_plain.push_back(DepthPackage(SampleDepth(i, kPackages)));
			m_coded.push_back(ZeroRunCoded(m_plain.back()));
		}
	}
	// The next package decoded into the work area; its length.
	unsigned long Decode() { return DecodeAt(Next()); }
	unsigned long DecodeAt(size_t k)
	{
		const std::string &coded = m_coded[k];
		unsigned long n = m_output.size();
		CompressUtil::Zerodecompress(reinterpret_cast<const unsigned char *>(coded.data()),
		                             coded.size(), m_output.data(), n);
		return n;
	}
	// One byte per step: the barrier keeps the compiler from widening or replacing the loop.
	unsigned long ByteLoop()
	{
		const std::string &plain = m_plain[Next()];
		const unsigned char *in = reinterpret_cast<const unsigned char *>(plain.data());
		unsigned char *out = m_output.data();
		for (size_t i = 0; i < plain.size(); i++) {
			out[i] = in[i];
			asm volatile("" : : : "memory");
		}
		return plain.size();
	}
	unsigned long Memcpy()
	{
		const std::string &plain = m_plain[Next()];
		memcpy(m_output.data(), plain.data(), plain.size());
		benchmark::ClobberMemory();
		return plain.size();
	}
	// Every package decodes to what was coded.
	bool RoundTrips()
	{
		for (size_t k = 0; k < m_plain.size(); k++)
			if (DecodeAt(k) != m_plain[k].size() ||
			    memcmp(m_output.data(), m_plain[k].data(), m_plain[k].size()) != 0)
				return false;
		return true;
	}
	size_t CodedBytes() const { return m_coded[0].size(); }
	size_t PlainBytes() const { return m_plain[0].size(); }

private:
	static const int kPackages = 64;
	size_t Next()
	{
		m_next = (m_next + 1) % kPackages;
		return m_next;
	}

	std::vector<std::string> m_plain;
	std::vector<std::string> m_coded;
	std::vector<unsigned char> m_output;
	size_t m_next = 0;
};

void ZeroRunDecode(benchmark::State &state)
{
	CDecodeRig rig;
	unsigned long bytes = 0;
	auto decode = [&] {
		for (int k = 0; k < kBatch; k++)
			bytes += rig.Decode();
	};
	auto byteLoop = [&] {
		for (int k = 0; k < kBatch; k++)
			bytes += rig.ByteLoop();
	};
	auto copy = [&] {
		for (int k = 0; k < kBatch; k++)
			bytes += rig.Memcpy();
	};
	std::array<double, 3> seconds = RunPaired(state, decode, byteLoop, copy);
	benchmark::DoNotOptimize(bytes);
	if (!rig.RoundTrips())
		state.SkipWithError("the decoder does not give the packages back");
	double packages = static_cast<double>(state.iterations()) * kBatch;
	ReportNs(state, seconds[0] * 1e9 / packages);
	ReportRatio(state, "byte_loop", seconds[0] * 1e9 / packages, seconds[1] * 1e9 / packages);
	ReportRatio(state, "memcpy", seconds[0] * 1e9 / packages, seconds[2] * 1e9 / packages);
	state.counters["coded_bytes"] = static_cast<double>(rig.CodedBytes());
	state.counters["plain_bytes"] = static_cast<double>(rig.PlainBytes());
}
BENCHMARK(ZeroRunDecode)->UseManualTime();

// The comparison alone.
void PlainByteLoop(benchmark::State &state)
{
	CDecodeRig rig;
	unsigned long bytes = 0;
	for (auto _ : state)
		for (int k = 0; k < kBatch; k++)
			bytes += rig.ByteLoop();
	benchmark::DoNotOptimize(bytes);
	state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(PlainByteLoop);

} // namespace
