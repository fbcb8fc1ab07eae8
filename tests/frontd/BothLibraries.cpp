// A program linking both libraries, as a desk that trades and takes market data does: it logs
// in on both against the demo front, waits for the return of one order and for one tick,
// releases both objects and returns 0 (1 when a step does not come). Each library must use
// and free a core of its own, so that the process also ends cleanly after main.
//
//   both_libraries FRONT
#include <stdio.h>
#include <string.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "OrvexFtdcMdApi.h"
#include "OrvexFtdcTraderApi.h"

namespace {

const int kWaitSeconds = 60;

template <size_t N>
void Copy(char (&to)[N], const char *from)
{
	snprintf(to, N, "%s", from);
}

// Steps the callbacks mark done and main() waits for.
class CSteps
{
public:
	void Done(const char *step)
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_done.insert(step);
		m_cv.notify_all();
	}
	bool Wait(const char *step)
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		if (m_cv.wait_for(lock, std::chrono::seconds(kWaitSeconds), [&] { return m_done.count(step) != 0; }))
			return true;
		printf("gave up waiting for: %s\n", step);
		return false;
	}

private:
	std::mutex m_mutex;
	std::condition_variable m_cv;
	std::set<std::string> m_done;  // guarded by m_mutex
};

COrvexFtdcReqUserLoginField Login()
{
	COrvexFtdcReqUserLoginField login = {};
	Copy(login.BrokerID, "9999");
	Copy(login.UserID, "trader01");
	Copy(login.Password, "secret");
	return login;
}

class CTrader : public COrvexFtdcTraderSpi
{
public:
	CTrader(COrvexFtdcTraderApi *api, CSteps *steps) : m_api(api), m_steps(steps) {}

	void OnFrontConnected() override
	{
		COrvexFtdcReqUserLoginField login = Login();
		m_api->ReqUserLogin(&login, 1);
	}
	void OnRspUserLogin(COrvexFtdcRspUserLoginField *, COrvexFtdcRspInfoField *, int, bool) override
	{
		COrvexFtdcInputOrderField order = {};
		Copy(order.BrokerID, "9999");
		Copy(order.InvestorID, "trader01");
		Copy(order.InstrumentID, "rb2605");
		Copy(order.OrderRef, "1");
		order.LimitPrice = 3500;
		order.VolumeTotalOriginal = 1;
		m_api->ReqOrderInsert(&order, 2);
	}
	void OnRtnOrder(COrvexFtdcOrderField *pOrder) override
	{
		printf("order %s: status '%c'\n", pOrder->OrderRef, pOrder->OrderStatus);
		m_steps->Done("order return");
	}

private:
	COrvexFtdcTraderApi *m_api;
	CSteps *m_steps;
};

class CQuote : public COrvexFtdcMdSpi
{
public:
	CQuote(COrvexFtdcMdApi *api, CSteps *steps) : m_api(api), m_steps(steps) {}

	void OnFrontConnected() override
	{
		COrvexFtdcReqUserLoginField login = Login();
		m_api->ReqUserLogin(&login, 1);
	}
	void OnRspUserLogin(COrvexFtdcRspUserLoginField *, COrvexFtdcRspInfoField *, int, bool) override
	{
		char instrument[] = "rb2605";
		char *instruments[] = {instrument};
		m_api->SubscribeMarketData(instruments, 1);
	}
	void OnRtnDepthMarketData(COrvexFtdcDepthMarketDataField *pDepthMarketData) override
	{
		if (strcmp(pDepthMarketData->InstrumentID, "rb2605") == 0)
			m_steps->Done("tick");
	}

private:
	COrvexFtdcMdApi *m_api;
	CSteps *m_steps;
};

}  // namespace

int main(int argc, char **argv)
{
	if (argc != 2)
	{
		fprintf(stderr, "usage: %s FRONT\n", argv[0]);
		return 2;
	}
	CSteps steps;
	COrvexFtdcTraderApi *trade = COrvexFtdcTraderApi::CreateFtdcTraderApi("./trade-");
	COrvexFtdcMdApi *quote = COrvexFtdcMdApi::CreateFtdcMdApi("./quote-", false, false);
	CTrader trader(trade, &steps);
	CQuote quoter(quote, &steps);
	trade->RegisterSpi(&trader);
	trade->RegisterFront(argv[1]);
	trade->SubscribePrivateTopic(ORVEX_RESUME_FROM_RECEIVED);
	quote->RegisterSpi(&quoter);
	quote->RegisterFront(argv[1]);
	trade->Init();
	quote->Init();
	bool ok = steps.Wait("order return") && steps.Wait("tick");
	trade->Release();
	quote->Release();
	printf("both released\n");
	return ok ? 0 : 1;
}
