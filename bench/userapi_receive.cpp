// Receiving depth market data through the user API on one core: frame bytes as the front
// sends them (XMP, compression, FTDC) read by the session from a channel that is a script
// in memory, handed to the API object's package handling, stored, and delivered to
// OnRtnDepthMarketData of a callback object that only counts. No socket, no reactor loop.
//   cmake --build build/rel --target bench_userapi_receive && build/rel/bench/bench_userapi_receive
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "compressprotocol/CompressUtil.h"
#include "event/SelectReactor.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "ftdcprotocol/FTDCSession.h"
#include "ftddata/FtdData.h"
#include "network/Channel.h"
#include "userapi/OrvexFtdcUserApiImpl.h"

namespace {

// Reads hand out the stream again and again, cut wherever the read size falls.
class CLoopChannel : public CChannel
{
public:
	explicit CLoopChannel(const std::string &stream) : CChannel(CHANNEL_TYPE_STREAM, 1000), m_stream(stream) {}

protected:
	int ReadImp(int size, char *buffer) override
	{
		int done = 0;
		while (done < size) {
			int n = static_cast<int>(m_stream.size() - m_pos);
			if (n > size - done)
				n = size - done;
			memcpy(buffer + done, m_stream.data() + m_pos, static_cast<size_t>(n));
			done += n;
			m_pos = (m_pos + static_cast<size_t>(n)) % m_stream.size();
		}
		return done;
	}
	int WriteImp(int length, char *) override { return length; }
	bool AvailableImp() override { return true; }
	bool DisconnectImp() override { return false; }
	bool CheckConnectionImp() override { return true; }

private:
	std::string m_stream;
	size_t m_pos = 0;
};

class CCountingSpi final : public COrvexFtdcUserSpi
{
public:
	void OnRtnDepthMarketData(COrvexFtdcDepthMarketDataField *depth) override
	{
		m_count++;
		m_sum += depth->LastPrice;
	}
	long m_count = 0;
	double m_sum = 0;
};

CFTDDepthMarketDataField SampleRecord(int instrument)
{
	CFTDDepthMarketDataField r;
	memset(&r, 0, sizeof(r));
	strcpy(r.TradingDay, "20261214");
	snprintf(r.InstrumentID, sizeof(r.InstrumentID), "IF26%02d", instrument);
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

// One 0xF101 package of one record, on series 0 as the front sends it.
std::string Package(int instrument)
{
	CFTDDepthMarketDataField record = SampleRecord(instrument);
	const CFieldDescribe &d = CFTDDepthMarketDataField::m_Describe;
	CFTDCPackage p;
	p.ConstructAllocate(FTDC_PACKAGE_MAX_SIZE, FTDC_HEADER_LENGTH);
	p.PreparePackage(0xF101, 'L', 12);
	d.StructToStream(reinterpret_cast<const char *>(&record),
			 p.AllocField(d.m_FieldID, static_cast<uint16_t>(d.m_nStreamSize)));
	p.MakePackage();
	return std::string(p.Address(), static_cast<size_t>(p.Length()));
}

// XMP frame of type 2 around a compression header (upper layer 1) and the package.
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

// range(0): 0 plain frames, 1 zero-run coded; range(1): instruments in turn.
void DepthMarketDataReceive(benchmark::State &state)
{
	bool zeroRun = state.range(0) != 0;
	int instruments = static_cast<int>(state.range(1));
	std::string stream;
	for (int i = 0; i < 64; i++)
		stream += Frame(Package(i % instruments), zeroRun);
	char pattern[] = "/tmp/orvex-bench-XXXXXX";
	std::string dir = std::string(mkdtemp(pattern)) + "/";
	COrvexFtdcUserApiImpl *api = new COrvexFtdcUserApiImpl(dir.c_str(), new CSelectReactor, false, false);
	CCountingSpi spi;
	api->RegisterSpi(&spi);
	CSelectReactor reactor;
	CFTDCSession *session = new CFTDCSession(&reactor, new CLoopChannel(stream));
	session->RegisterPackageHandler(api);
	for (auto _ : state)
		session->HandleInput();
	state.SetItemsProcessed(spi.m_count);
	state.counters["frame_bytes"] = static_cast<double>(stream.size() / 64);
	benchmark::DoNotOptimize(spi.m_sum);
	delete session;
	api->Release();
	for (const char *name : {"DialogRsp.con", "QueryRsp.con", "TradingDay.con"})
		unlink((dir + name).c_str());
	rmdir(dir.c_str());
}
BENCHMARK(DepthMarketDataReceive)->ArgNames({"zerorun", "instruments"})->Args({0, 1})->Args({1, 1})->Args({1, 64});

} // namespace
