// The front connection's receive path from frame bytes to a delivered package (channel
// protocol, XMP, compression, FTDC), and its send path from a prepared package to bytes
// handed to the socket, for packages the size of one depth-market-data record. One core:
// the channel is a script in memory, no socket and no reactor loop.
//   ninja -C build/rel bench_ftdc_path && build/rel/bench/bench_ftdc_path
#include <benchmark/benchmark.h>

#include <string>

#include "DepthFeed.h"
#include "LoopChannel.h"
#include "PackageCounter.h"
#include "datastruct/CachedFlow.h"
#include "event/SelectReactor.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "ftdcprotocol/FTDCSession.h"
#include "ftddata/FtdData.h"
#include "ftddata/FtdPackageDefines.h"

namespace {

// One depth-market-data package (header and body).
std::string Package()
{
	return DepthPackage(SampleDepth(12, 64));
}

// range(0): 0 plain frames, 1 zero-run coded; range(1): 1 also converts the record.
void BM_FTDCReceive(benchmark::State &state)
{
	std::string frame = DepthFrame(Package(), state.range(0) != 0);
	std::string stream;
	for (int i = 0; i < 64; i++)
		stream += frame;
	CSelectReactor reactor;
	CFTDCSession *session = new CFTDCSession(&reactor, new CLoopChannel(stream));
	CPackageCounter counter(state.range(1) != 0);
	session->RegisterPackageHandler(&counter);
	for (auto _ : state)
		session->HandleInput();
	state.SetItemsProcessed(counter.m_count);
	state.counters["frame_bytes"] = static_cast<double>(frame.size());
	benchmark::DoNotOptimize(counter.m_tids);
	delete session;
}
BENCHMARK(BM_FTDCReceive)->ArgNames({"zerorun", "convert"})->Args({0, 0})->Args({1, 0})->Args({0, 1});

// A program thread's direct send: prepare, fill the record, SendRequestPackage.
void BM_FTDCSendRequest(benchmark::State &state)
{
	CSelectReactor reactor;
	CLoopChannel *channel = new CLoopChannel("x");
	CFTDCSession *session = new CFTDCSession(&reactor, channel);
	CFTDDepthMarketDataField record = SampleDepth(12, 64);
	const CFieldDescribe &d = CFTDDepthMarketDataField::m_Describe;
	CFTDCPackage package;
	package.ConstructAllocate(FTDC_PACKAGE_MAX_SIZE, 1000);
	for (auto _ : state) {
		package.PreparePackage(FTD_TID_RtnDepthMarketData, 'L', 12);
		d.StructToStream(reinterpret_cast<const char *>(&record),
				 package.AllocField(d.m_FieldID, static_cast<uint16_t>(d.m_nStreamSize)));
		if (session->SendRequestPackage(&package) != 0)
			state.SkipWithError("send failed");
	}
	state.SetItemsProcessed(state.iterations());
	state.counters["bytes_per_package"] =
		static_cast<double>(channel->m_written) / static_cast<double>(state.iterations());
	delete session;
}
BENCHMARK(BM_FTDCSendRequest);

// The publish pump: packages already in a flow go out 40 per series per pass.
void BM_FTDCPublish(benchmark::State &state)
{
	const std::string package = Package();
	CCachedFlow flow(false, 0, 1 << 20);
	CSelectReactor reactor;
	CFTDCSession *session = new CFTDCSession(&reactor, new CLoopChannel("x"));
	session->Publish(&flow, 1, 0);
	long sent = 0;
	for (auto _ : state) {
		state.PauseTiming();
		std::string copy = package;
		for (int i = 0; i < 40; i++)
			flow.Append(&copy[0], static_cast<int>(copy.size()));
		state.ResumeTiming();
		int readId = 0, writeId = 0;
		session->GetIds(&readId, &writeId);
		sent += 40;
		if ((state.iterations() & 1023) == 0) {
			state.PauseTiming();
			// Keep memory bounded: drop what has been published.
			while (flow.PopFront()) {
			}
			state.ResumeTiming();
		}
	}
	state.SetItemsProcessed(sent);
	delete session;
}
BENCHMARK(BM_FTDCPublish);

} // namespace
