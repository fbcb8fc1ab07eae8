// The response dispatcher's cost per callback: HandleResponse on a package of n records of
// an order return, a query response (with its response information) and depth market data
// (with the store update), to a callback object that only counts; and a type without a case.
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include <benchmark/benchmark.h>

#include "event/SelectReactor.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "ftddata/FtdData.h"
#include "ftddata/FtdPackageDefines.h"
#include "userapi/OrvexFtdcUserApiImpl.h"

namespace {

class CCountingSpi final : public COrvexFtdcUserSpi
{
public:
	void OnRtnOrder(COrvexFtdcOrderField *order) override { m_count += order != nullptr; }
	void OnRspQryInstrument(COrvexFtdcInstrumentField *instrument, COrvexFtdcRspInfoField *, int, bool) override
	{
		m_count += instrument != nullptr;
	}
	void OnRtnDepthMarketData(COrvexFtdcDepthMarketDataField *depth) override { m_count += depth != nullptr; }

	long m_count = 0;
};

// A user API object on a scratch flow directory, removed again at the end.
class CBenchUserApi
{
public:
	CBenchUserApi()
	{
		char pattern[] = "/tmp/orvex-bench-XXXXXX";
		m_dir = std::string(mkdtemp(pattern)) + "/";
		m_api = new COrvexFtdcUserApiImpl(m_dir.c_str(), new CSelectReactor, false, false);
		m_api->RegisterSpi(&m_spi);
	}
	~CBenchUserApi()
	{
		m_api->Release();
		for (const char *name : {"DialogRsp.con", "QueryRsp.con", "TradingDay.con"})
			unlink((m_dir + name).c_str());
		rmdir(m_dir.c_str());
	}

	COrvexFtdcUserApiImpl *m_api;
	CCountingSpi m_spi;

private:
	std::string m_dir;
};

// A package of type tid with n records of the describer's type, each with its own
// instrument, and a response information in front when asked.
void Fill(CFTDCPackage &package, uint32_t tid, const CFieldDescribe &describe, int n, bool rspInfo)
{
	package.ConstructAllocate(FTDC_PACKAGE_MAX_SIZE, 1000);
	package.PreparePackage(tid, 'L', 12);
	if (rspInfo) {
		char *info = package.AllocField(CFTDRspInfoField::m_Describe.m_FieldID,
						static_cast<uint16_t>(CFTDRspInfoField::m_Describe.m_nStreamSize));
		memset(info, 0, static_cast<size_t>(CFTDRspInfoField::m_Describe.m_nStreamSize));
	}
	for (int i = 0; i < n; i++) {
		char *body = package.AllocField(describe.m_FieldID, static_cast<uint16_t>(describe.m_nStreamSize));
		if (body == nullptr)
			break;
		for (int b = 0; b < describe.m_nStreamSize; b++)
			body[b] = static_cast<char>('0' + (i + b) % 10);
	}
}

void Dispatch(benchmark::State &state, uint32_t tid, const CFieldDescribe &describe, bool rspInfo)
{
	CBenchUserApi bench;
	CFTDCPackage package;
	Fill(package, tid, describe, static_cast<int>(state.range(0)), rspInfo);
	for (auto _ : state)
		bench.m_api->HandleResponse(&package, 1);
	state.SetItemsProcessed(bench.m_spi.m_count);
	state.counters["callbacks"] = benchmark::Counter(static_cast<double>(bench.m_spi.m_count),
							 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void RtnOrder(benchmark::State &state)
{
	Dispatch(state, FTD_TID_RtnOrder, CFTDOrderField::m_Describe, false);
}

void RspQryInstrument(benchmark::State &state)
{
	Dispatch(state, FTD_TID_RspQryInstrument, CFTDInstrumentField::m_Describe, true);
}

void RtnDepthMarketData(benchmark::State &state)
{
	Dispatch(state, FTD_TID_RtnDepthMarketData, CFTDDepthMarketDataField::m_Describe, false);
}

// The switch alone: a type without a case is dropped.
void UnknownType(benchmark::State &state)
{
	CBenchUserApi bench;
	CFTDCPackage package;
	Fill(package, 0x401E, CFTDOrderField::m_Describe, 1, false);
	for (auto _ : state)
		bench.m_api->HandleResponse(&package, 1);
	state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(RtnOrder)->Arg(1)->Arg(4);
BENCHMARK(RspQryInstrument)->Arg(1)->Arg(10);
BENCHMARK(RtnDepthMarketData)->Arg(1)->Arg(10);
BENCHMARK(UnknownType);
