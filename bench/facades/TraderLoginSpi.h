// The callbacks of a benchmark's trading API object: logs in as soon as the front session is
// up and notes the answer. Called on the API's network thread; the flag is read by any.
#ifndef ORVEX_BENCH_FACADES_TRADERLOGINSPI_H
#define ORVEX_BENCH_FACADES_TRADERLOGINSPI_H

#include <stdio.h>

#include <atomic>

#include "OrvexFtdcTraderApi.h"

class CLoginSpi : public COrvexFtdcTraderSpi
{
public:
	explicit CLoginSpi(COrvexFtdcTraderApi *api) : m_api(api) {}

	void OnFrontConnected() override
	{
		COrvexFtdcReqUserLoginField login = {};
		snprintf(login.BrokerID, sizeof(login.BrokerID), "9999");
		snprintf(login.UserID, sizeof(login.UserID), "bench");
		m_api->ReqUserLogin(&login, 1);
	}
	void OnRspUserLogin(COrvexFtdcRspUserLoginField *, COrvexFtdcRspInfoField *, int, bool) override
	{
		m_loggedIn = true;
	}

	std::atomic<bool> m_loggedIn{false};

private:
	COrvexFtdcTraderApi *m_api;
};

// The limit order every trading benchmark sends.
inline COrvexFtdcInputOrderField BenchOrder()
{
	COrvexFtdcInputOrderField order = {};
	snprintf(order.BrokerID, sizeof(order.BrokerID), "9999");
	snprintf(order.InvestorID, sizeof(order.InvestorID), "bench");
	snprintf(order.InstrumentID, sizeof(order.InstrumentID), "rb2605");
	order.OrderPriceType = '2';
	order.Direction = '0';
	order.CombOffsetFlag[0] = '0';
	order.CombHedgeFlag[0] = '1';
	order.LimitPrice = 3500;
	order.VolumeTotalOriginal = 1;
	order.MinVolume = 1;
	return order;
}

#endif
