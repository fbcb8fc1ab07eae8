// The front connection's receive path from frame bytes to a delivered package (channel
// protocol, XMP, compression, FTDC), and its send path from a prepared package to bytes
// handed to the socket, for packages the size of one depth-market-data record. One core:
// the channel is a script in memory, no socket and no reactor loop.
//   ninja -C build/rel bench_ftdc_path && build/rel/bench/bench_ftdc_path
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>

#include "compressprotocol/CompressUtil.h"
#include "datastruct/CachedFlow.h"
#include "event/SelectReactor.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "ftdcprotocol/FTDCSession.h"
#include "ftdcprotocol/FTDCSessionCallback.h"
#include "ftddata/FtdData.h"
#include "network/Channel.h"

namespace {

// Reads hand out the stream again and again, cut wherever the read size falls; writes
// are taken whole.
class CLoopChannel : public CChannel
{
public:
	explicit CLoopChannel(const std::string &stream)
		: CChannel(CHANNEL_TYPE_STREAM, 1000), m_stream(stream)
	{
	}
	long written = 0;

protected:
	int ReadImp(int size, char *buffer) override
	{
		int done = 0;
		while (done < size) {
			int n = static_cast<int>(m_stream.size() - m_pos);
			if (n > size - done)
				n = size - done;
			memcpy(buffer + done, m_stream.data() + m_pos, n);
			done += n;
			m_pos = (m_pos + n) % m_stream.size();
		}
		return done;
	}
	int WriteImp(int length, char *) override
	{
		written += length;
		return length;
	}
	bool AvailableImp() override { return true; }
	bool DisconnectImp() override { return false; }
	bool CheckConnectionImp() override { return true; }

private:
	std::string m_stream;
	size_t m_pos = 0;
};

class CCounter : public CFTDCSessionCallback
{
public:
	int HandlePackage(CFTDCPackage *package, CFTDCSession *) override
	{
		count++;
		tids += package->GetTID();
		if (convert)
			package->GetSingleField(&CFTDDepthMarketDataField::m_Describe, &record);
		return 0;
	}
	long count = 0;
	unsigned long tids = 0;
	bool convert = false;
	CFTDDepthMarketDataField record;
};

CFTDDepthMarketDataField SampleRecord()
{
	CFTDDepthMarketDataField r;
	memset(&r, 0, sizeof(r));
	strcpy(r.TradingDay, "20261214");
	strcpy(r.InstrumentID, "IF2612");
	strcpy(r.ExchangeID, "CFFEX");
	r.LastPrice = 3912.4;
	r.PreSettlementPrice = 3900.0;
	r.OpenPrice = 3905.2;
	r.HighestPrice = 3920.0;
	r.LowestPrice = 3899.8;
	r.Volume = 123456;
	r.Turnover = 1.234e10;
	r.OpenInterest = 98765;
	r.UpperLimitPrice = 4290.0;
	r.LowerLimitPrice = 3510.0;
	strcpy(r.UpdateTime, "10:15:01");
	r.UpdateMillisec = 500;
	r.BidPrice1 = 3912.2;
	r.BidVolume1 = 3;
	r.AskPrice1 = 3912.6;
	r.AskVolume1 = 5;
	r.AveragePrice = 3910.1;
	strcpy(r.ActionDay, "20261214");
	return r;
}

// One depth-market-data package (header and body).
std::string Package()
{
	CFTDDepthMarketDataField record = SampleRecord();
	const CFieldDescribe &d = CFTDDepthMarketDataField::m_Describe;
	CFTDCPackage p;
	p.ConstructAllocate(FTDC_PACKAGE_MAX_SIZE, FTDC_HEADER_LENGTH);
	p.PreparePackage(0xF101, 'L', 12);
	d.StructToStream(reinterpret_cast<const char *>(&record),
			 p.AllocField(d.m_FieldID, static_cast<uint16_t>(d.m_nStreamSize)));
	p.MakePackage();
	return std::string(p.Address(), p.Length());
}

std::string Frame(const std::string &package, bool zeroRun)
{
	std::string body;
	body.push_back(1);
	body.push_back(zeroRun ? 3 : 0);
	if (zeroRun) {
		std::string coded(package.size() * 2, '\0');
		unsigned long n = coded.size();
		CompressUtil::Zerocompress(reinterpret_cast<const unsigned char *>(package.data()), package.size(),
					   reinterpret_cast<unsigned char *>(&coded[0]), n);
		body += coded.substr(0, n);
	} else {
		body += package;
	}
	std::string frame;
	frame.push_back(2);
	frame.push_back(0);
	frame.push_back(static_cast<char>(body.size() >> 8));
	frame.push_back(static_cast<char>(body.size() & 0xFF));
	return frame + body;
}

// range(0): 0 plain frames, 1 zero-run coded; range(1): 1 also converts the record.
void BM_FTDCReceive(benchmark::State &state)
{
	std::string frame = Frame(Package(), state.range(0) != 0);
	std::string stream;
	for (int i = 0; i < 64; i++)
		stream += frame;
	CSelectReactor reactor;
	CFTDCSession *session = new CFTDCSession(&reactor, new CLoopChannel(stream));
	CCounter counter;
	counter.convert = state.range(1) != 0;
	session->RegisterPackageHandler(&counter);
	for (auto _ : state)
		session->HandleInput();
	state.SetItemsProcessed(counter.count);
	state.counters["frame_bytes"] = static_cast<double>(frame.size());
	benchmark::DoNotOptimize(counter.tids);
	delete session;
}
BENCHMARK(BM_FTDCReceive)->ArgNames({"zerorun", "convert"})->Args({0, 0})->Args({1, 0})->Args({0, 1});

// A program thread's direct send: prepare, fill the record, SendRequestPackage.
void BM_FTDCSendRequest(benchmark::State &state)
{
	CSelectReactor reactor;
	CLoopChannel *channel = new CLoopChannel("x");
	CFTDCSession *session = new CFTDCSession(&reactor, channel);
	CFTDDepthMarketDataField record = SampleRecord();
	const CFieldDescribe &d = CFTDDepthMarketDataField::m_Describe;
	CFTDCPackage package;
	package.ConstructAllocate(FTDC_PACKAGE_MAX_SIZE, 1000);
	for (auto _ : state) {
		package.PreparePackage(0xF101, 'L', 12);
		d.StructToStream(reinterpret_cast<const char *>(&record),
				 package.AllocField(d.m_FieldID, static_cast<uint16_t>(d.m_nStreamSize)));
		if (session->SendRequestPackage(&package) != 0)
			state.SkipWithError("send failed");
	}
	state.SetItemsProcessed(state.iterations());
	state.counters["bytes_per_package"] =
		static_cast<double>(channel->written) / static_cast<double>(state.iterations());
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
