// Parsing a depth-market-data text record of the UDP feed into its record, the receive
// path's whole cost per datagram; and writing one, the feed side's cost.
#include <float.h>
#include <string.h>

#include <string>

#include <benchmark/benchmark.h>

#include "ftddata/FtdData.h"
#include "udpmdprotocol/UdpMDPackage.h"

namespace {

// Fields sit between '^' separators, opened by '`' and closed by '~'; three of the fields are the
// single byte 0xFF.
const std::string kRecord = std::string("`") + "7^IF2401^3500.200^3490.000^3488.600^120000.000^" +
	"3495.400^3510.000^3480.800^4321^1500000000.000^118000.000^" + "\xFF" "^" + "\xFF" "^" +
	"09:30:01^500^3500.000^3^3500.400^5^CFFEX^3839.000^3141.000^0.000^" + "\xFF" "^" +
	"20240115^~";

void BM_ParseDepthMarketData(benchmark::State &state)
{
	std::string datagram = kRecord;
	CUdpMDPackage package;
	package.SetData(&datagram[0], static_cast<int>(datagram.size()));
	// Zeroed once before timing; every iteration parses into this same record.
	CFTDDepthMarketDataField record;
	memset(&record, 0, sizeof(record));
	unsigned int sequenceNo = 0;
	for (auto _ : state) {
		// Reading the type id stays inside the timed loop, so its cost is counted with the parse.
		benchmark::DoNotOptimize(package.GetTID());
		package.getMarketData(sequenceNo, &record);
		benchmark::DoNotOptimize(record);
	}
	state.SetItemsProcessed(state.iterations());
	state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(datagram.size()));
}
BENCHMARK(BM_ParseDepthMarketData);

void BM_MakeDepthMarketData(benchmark::State &state)
{
	CUdpMDPackage *package = CUdpMDPackage::CreatePackage(0);
	CFTDDepthMarketDataField record;
	memset(&record, 0, sizeof(record));
	unsigned int sequenceNo = 0;
	{
		// Parse the same text once, untimed, so makeMarketData writes a filled record rather than
		// zeros; the block ends the scratch datagram and reader before timing starts.
		std::string datagram = kRecord;
		CUdpMDPackage reader;
		reader.SetData(&datagram[0], static_cast<int>(datagram.size()));
		reader.getMarketData(sequenceNo, &record);
	}
	// Only makeMarketData is timed, writing the same record each iteration into the package
	// created above.
	for (auto _ : state)
		benchmark::DoNotOptimize(package->makeMarketData(sequenceNo, &record));
	state.SetItemsProcessed(state.iterations());
	delete package;
}
BENCHMARK(BM_MakeDepthMarketData);

} // namespace
