// A market-data program: logs in, subscribes to instruments and prints their ticks.
//
//   md_example FRONT BROKER USER PASSWORD TICKS INSTRUMENT...
//   e.g. md_example tcp://127.0.0.1:41213 9999 trader01 secret 5 rb2605 cu2606
//
// The callbacks run on the library's network thread. At a reconnect the library connects
// again by itself; a new session knows no login and no subscription, so the program logs in
// again from OnFrontConnected and subscribes again once logged in.
#include <stdio.h>
#include <stdlib.h>

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "OrvexFtdcMdApi.h"

const char *Explain(int code)
{
	switch (code)
	{
	case 0: return "sent";
	case -1: return "no front session: wait for OnFrontConnected";
	case -2: return "an earlier query is still unanswered";
	case -3: return "the query rate of this second is used up";
	case -7: return "the request queue is full";
	default: return "refused";
	}
}

template <size_t N>
void Copy(char (&to)[N], const char *from)
{
	snprintf(to, N, "%s", from);
}

class CQuotes : public COrvexFtdcMdSpi
{
public:
	CQuotes(COrvexFtdcMdApi *api, char **argv, int count) : m_api(api), m_argv(argv), m_count(count) {}

	// Waits until the wanted number of ticks has arrived.
	bool WaitForTicks(int wanted, int seconds)
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		return m_cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return m_ticks >= wanted; });
	}

	void OnFrontConnected() override
	{
		printf("connected; logging in\n");
		COrvexFtdcReqUserLoginField login = {};
		Copy(login.BrokerID, m_argv[2]);
		Copy(login.UserID, m_argv[3]);
		Copy(login.Password, m_argv[4]);
		Report("login", m_api->ReqUserLogin(&login, 1));
	}

	void OnFrontDisconnected(int nReason) override
	{
		printf("disconnected (reason 0x%04x); the library reconnects by itself\n", nReason);
	}

	void OnRspUserLogin(COrvexFtdcRspUserLoginField *p, COrvexFtdcRspInfoField *pRspInfo, int, bool) override
	{
		if (Failed("login", pRspInfo) || p == nullptr)
			return;
		printf("logged in: trading day %s; subscribing\n", p->TradingDay);
		Report("subscription", m_api->SubscribeMarketData(&m_argv[6], m_count));
	}

	void OnRspSubMarketData(COrvexFtdcSpecificInstrumentField *p, COrvexFtdcRspInfoField *pRspInfo, int, bool) override
	{
		if (!Failed("subscription", pRspInfo) && p != nullptr)
			printf("subscribed %s\n", p->InstrumentID);
	}

	void OnRtnDepthMarketData(COrvexFtdcDepthMarketDataField *p) override
	{
		printf("%s %s.%03d last %g volume %d bid %g x %d ask %g x %d\n", p->InstrumentID, p->UpdateTime,
			p->UpdateMillisec, p->LastPrice, p->Volume, p->BidPrice1, p->BidVolume1, p->AskPrice1, p->AskVolume1);
		std::lock_guard<std::mutex> lock(m_mutex);
		++m_ticks;
		m_cv.notify_all();
	}

	void OnRspError(COrvexFtdcRspInfoField *pRspInfo, int nRequestID, bool) override
	{
		printf("request %d: ", nRequestID);
		Failed("request", pRspInfo);
	}

	static bool Report(const char *what, int code)
	{
		if (code != 0)
			printf("%s not sent: %s (%d)\n", what, Explain(code), code);
		return code == 0;
	}

private:
	static bool Failed(const char *what, COrvexFtdcRspInfoField *info)
	{
		if (info == nullptr || info->ErrorID == 0)
			return false;
		printf("%s failed: error %d, %s\n", what, info->ErrorID, info->ErrorMsg);
		return true;
	}

	COrvexFtdcMdApi *m_api;
	char **m_argv;
	int m_count;
	std::mutex m_mutex;
	std::condition_variable m_cv;
	int m_ticks = 0;  // guarded by m_mutex
};

int main(int argc, char **argv)
{
	if (argc < 7)
	{
		fprintf(stderr, "usage: %s FRONT BROKER USER PASSWORD TICKS INSTRUMENT...\n", argv[0]);
		return 2;
	}
	printf("%s\n", COrvexFtdcMdApi::GetApiVersion());
	COrvexFtdcMdApi *api = COrvexFtdcMdApi::CreateFtdcMdApi("./", false, false);  // market data over TCP
	CQuotes quotes(api, argv, argc - 6);
	api->RegisterSpi(&quotes);
	api->RegisterFront(argv[1]);
	api->Init();

	bool ok = quotes.WaitForTicks(atoi(argv[5]), 30);
	if (!ok)
		printf("gave up waiting for ticks\n");
	COrvexFtdcUserLogoutField logout = {};
	Copy(logout.BrokerID, argv[2]);
	Copy(logout.UserID, argv[3]);
	CQuotes::Report("logout", api->ReqUserLogout(&logout, 2));
	api->Release();  // stops the library's threads; no callback comes after it returns
	return ok ? 0 : 1;
}
