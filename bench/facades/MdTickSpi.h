// The callbacks of a market-data benchmark's API object: logs in as soon as the front session
// is up, subscribes one instrument, and stamps each OnRtnDepthMarketData. Called on the
// library's threads; the flag and the arrivals are read by any.
#ifndef ORVEX_BENCH_FACADES_MDTICKSPI_H
#define ORVEX_BENCH_FACADES_MDTICKSPI_H

#include <stdio.h>

#include <atomic>

#include "FrontProcess.h"
#include "OrvexFtdcMdApi.h"

// Arrivals of one receiver: a count and the time of the latest, written by its thread.
struct TArrivals
{
	void Stamp()
	{
		at.store(NowNs(), std::memory_order_relaxed);
		count.fetch_add(1, std::memory_order_release);
	}
	std::atomic<long> count{0};
	std::atomic<int64_t> at{0};
};

class CTickSpi : public COrvexFtdcMdSpi
{
public:
	explicit CTickSpi(COrvexFtdcMdApi *api) : m_api(api) {}

	void OnFrontConnected() override
	{
		COrvexFtdcReqUserLoginField login = {};
		snprintf(login.BrokerID, sizeof(login.BrokerID), "9999");
		snprintf(login.UserID, sizeof(login.UserID), "bench");
		m_api->ReqUserLogin(&login, 1);
	}
	void OnRspUserLogin(COrvexFtdcRspUserLoginField *, COrvexFtdcRspInfoField *, int, bool) override
	{
		char instrument[] = "rb2605";
		char *instruments[] = {instrument};
		m_api->SubscribeMarketData(instruments, 1);
	}
	void OnRspSubMarketData(COrvexFtdcSpecificInstrumentField *, COrvexFtdcRspInfoField *, int, bool) override
	{
		m_subscribed = true;
	}
	void OnRtnDepthMarketData(COrvexFtdcDepthMarketDataField *) override { m_ticks.Stamp(); }

	std::atomic<bool> m_subscribed{false};
	TArrivals m_ticks;

private:
	COrvexFtdcMdApi *m_api;
};

const int64_t kGiveUpNs = 2000000000;

// Waits, spinning, for a counter to move past a value; false after two seconds.
inline bool SpinPast(const std::atomic<long> &counter, long value)
{
	int64_t start = NowNs();
	while (counter.load(std::memory_order_acquire) == value)
		if (NowNs() - start > kGiveUpNs)
			return false;
	return true;
}

// One measured tick: the front's stamp before its write to the receiver's stamp; -1 when the
// tick did not arrive.
inline int64_t MeasureOne(CFrontProcess &front, char op, uint32_t index, TArrivals &arrivals)
{
	long before = arrivals.count.load(std::memory_order_acquire);
	front.Send(op, index);
	int64_t sent = front.Read();
	if (!SpinPast(arrivals.count, before))
		return -1;
	return arrivals.at.load(std::memory_order_relaxed) - sent;
}

// Each iteration sends one tick through the library (apiOp) and the same bytes to a plain
// receiver (rawOp), so that both meet the same load on the machine; reports both and the
// ratios.
inline void MeasurePairedTicks(benchmark::State &state, CFrontProcess &front, int iterations, char apiOp,
			       TArrivals &apiArrivals, char rawOp, TArrivals &rawArrivals)
{
	CLatencies api, raw;
	api.Reserve(iterations);
	raw.Reserve(iterations);
	uint32_t index = 0;
	for (auto _ : state)
	{
		int64_t viaApi = MeasureOne(front, apiOp, index, apiArrivals);
		int64_t viaRaw = MeasureOne(front, rawOp, index, rawArrivals);
		if (viaApi < 0 || viaRaw < 0)
		{
			state.SkipWithError("a tick did not arrive");
			return;
		}
		api.Add(viaApi);
		raw.Add(viaRaw);
		++index;
	}
	api.Report(state);
	raw.Report(state, "raw_");
	state.counters["p50_vs_raw"] = api.PercentileUs(0.50) / raw.PercentileUs(0.50);
	state.counters["p99_vs_raw"] = api.PercentileUs(0.99) / raw.PercentileUs(0.99);
}

#endif
