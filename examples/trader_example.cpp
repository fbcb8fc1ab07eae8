// A trading program: connects, authenticates, logs in, confirms the settlement, lists the
// instruments, sends one order and prints its returns, cancels it while it rests, logs out.
//
//   trader_example FRONT BROKER USER PASSWORD APP_ID AUTH_CODE INSTRUMENT PRICE
//   e.g. trader_example tcp://127.0.0.1:41205 9999 trader01 secret demo_app 0000000000000000 rb2605 3500
//
// The callbacks run on the library's network thread; main() waits for them step by step.
// At a reconnect the library connects again by itself and resumes the private flow (order
// and trade returns) where it stopped; the program authenticates and logs in again from
// OnFrontConnected and, once logged in again, checks its orders by query.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <string>

#include "OrvexFtdcTraderApi.h"

// The order flags are the front's own codes, not the library's: these are placeholders, set
// them to the codes your broker documents.
const char kLimitPrice = 'L', kBuy = 'B', kOpen = 'O', kSpeculation = 'S', kGoodForDay = 'D',
	kAnyVolume = 'A', kImmediately = 'I', kNotForceClose = 'N', kDelete = 'D';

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

class CTrader : public COrvexFtdcTraderSpi
{
public:
	CTrader(COrvexFtdcTraderApi *api, char **argv) : m_api(api), m_argv(argv) {}

	// main() waits for a step that a callback marks done.
	bool Wait(const char *step, int seconds)
	{
		std::unique_lock<std::mutex> lock(m_mutex);
		if (m_cv.wait_for(lock, std::chrono::seconds(seconds), [&] { return m_done.count(step) != 0; }))
			return true;
		printf("gave up waiting for: %s\n", step);
		return false;
	}

	void OnFrontConnected() override
	{
		printf("connected; authenticating\n");
		COrvexFtdcReqAuthenticateField auth = {};
		Copy(auth.BrokerID, m_argv[2]);
		Copy(auth.UserID, m_argv[3]);
		Copy(auth.AppID, m_argv[5]);
		Copy(auth.AuthCode, m_argv[6]);
		Report("authentication", m_api->ReqAuthenticate(&auth, ++m_requestId));
	}

	void OnFrontDisconnected(int nReason) override
	{
		// Issue no request here; the library reconnects by itself.
		printf("disconnected (reason 0x%04x); the library reconnects by itself\n", nReason);
	}

	void OnRspAuthenticate(COrvexFtdcRspAuthenticateField *, COrvexFtdcRspInfoField *pRspInfo, int, bool) override
	{
		if (Failed("authentication", pRspInfo))
			return;
		COrvexFtdcReqUserLoginField login = {};
		Copy(login.BrokerID, m_argv[2]);
		Copy(login.UserID, m_argv[3]);
		Copy(login.Password, m_argv[4]);
		Report("login", m_api->ReqUserLogin(&login, ++m_requestId));
	}

	void OnRspUserLogin(COrvexFtdcRspUserLoginField *p, COrvexFtdcRspInfoField *pRspInfo, int, bool) override
	{
		if (Failed("login", pRspInfo) || p == nullptr)
			return;
		printf("logged in: trading day %s, front %d, session %d\n", p->TradingDay, p->FrontID, p->SessionID);
		m_frontId = p->FrontID;
		m_sessionId = p->SessionID;
		if (++m_logins > 1)
		{
			// Returns missed while away come again on the private flow; a query shows the state.
			printf("logged in again: checking orders by query\n");
			COrvexFtdcQryOrderField query = {};
			Copy(query.BrokerID, m_argv[2]);
			Copy(query.InvestorID, m_argv[3]);
			Report("order query", m_api->ReqQryOrder(&query, ++m_requestId));
		}
		Done("login");
	}

	void OnRspSettlementInfoConfirm(COrvexFtdcSettlementInfoConfirmField *, COrvexFtdcRspInfoField *pRspInfo, int, bool) override
	{
		if (!Failed("settlement confirmation", pRspInfo))
			printf("settlement confirmed\n");
		Done("settlement");
	}

	void OnRspQryInstrument(COrvexFtdcInstrumentField *p, COrvexFtdcRspInfoField *pRspInfo, int, bool bIsLast) override
	{
		if (!Failed("instrument query", pRspInfo) && p != nullptr)
			printf("instrument %s on %s, tick %g\n", p->InstrumentID, p->ExchangeID, p->PriceTick);
		if (bIsLast)
			Done("instruments");
	}

	void OnRspOrderInsert(COrvexFtdcInputOrderField *, COrvexFtdcRspInfoField *pRspInfo, int, bool) override
	{
		Failed("order", pRspInfo);
		Done("order");
		Done("cancel");
	}

	void OnErrRtnOrderInsert(COrvexFtdcInputOrderField *, COrvexFtdcRspInfoField *pRspInfo) override
	{
		Failed("order at the exchange", pRspInfo);
	}

	void OnRtnOrder(COrvexFtdcOrderField *p) override
	{
		printf("order %s: status '%c', traded %d of %d, %s\n", p->OrderRef, p->OrderStatus, p->VolumeTraded,
			p->VolumeTotalOriginal, p->StatusMsg);
		Done(m_cancelSent ? "cancel" : "order");
	}

	void OnRtnTrade(COrvexFtdcTradeField *p) override
	{
		printf("trade %s: %d at %g\n", p->TradeID, p->Volume, p->Price);
	}

	void OnRspOrderAction(COrvexFtdcInputOrderActionField *, COrvexFtdcRspInfoField *pRspInfo, int, bool) override
	{
		Failed("cancellation", pRspInfo);
		Done("cancel");
	}

	void OnErrRtnOrderAction(COrvexFtdcOrderActionField *, COrvexFtdcRspInfoField *pRspInfo) override
	{
		Failed("cancellation at the exchange", pRspInfo);
		Done("cancel");
	}

	void OnRspQryOrder(COrvexFtdcOrderField *p, COrvexFtdcRspInfoField *pRspInfo, int, bool) override
	{
		if (!Failed("order query", pRspInfo) && p != nullptr)
			printf("order %s on the front: status '%c', traded %d\n", p->OrderRef, p->OrderStatus, p->VolumeTraded);
	}

	void OnRspUserLogout(COrvexFtdcUserLogoutField *, COrvexFtdcRspInfoField *pRspInfo, int, bool) override
	{
		if (!Failed("logout", pRspInfo))
			printf("logged out\n");
		Done("logout");
	}

	void OnRspError(COrvexFtdcRspInfoField *pRspInfo, int nRequestID, bool) override
	{
		printf("request %d: ", nRequestID);
		Failed("request", pRspInfo);
	}

	// Requests of main(); queries refused by the rate limits are tried again a second later.
	bool Send(const char *what, int code) { return Report(what, code); }
	template <class F>
	bool Query(const char *what, F send)
	{
		int code;
		for (int attempt = 0; (code = send()) == -2 || code == -3; ++attempt)
		{
			if (attempt == 5)
				break;
			sleep(1);
		}
		return Report(what, code);
	}

	int NextRequestId() { return ++m_requestId; }
	int FrontId() const { return m_frontId; }
	int SessionId() const { return m_sessionId; }
	void CancelSent() { m_cancelSent = true; }

private:
	bool Report(const char *what, int code)
	{
		if (code != 0)
			printf("%s not sent: %s (%d)\n", what, Explain(code), code);
		return code == 0;
	}
	static bool Failed(const char *what, COrvexFtdcRspInfoField *info)
	{
		if (info == nullptr || info->ErrorID == 0)
			return false;
		printf("%s failed: error %d, %s\n", what, info->ErrorID, info->ErrorMsg);
		return true;
	}
	void Done(const char *step)
	{
		std::lock_guard<std::mutex> lock(m_mutex);
		m_done.insert(step);
		m_cv.notify_all();
	}

	COrvexFtdcTraderApi *m_api;
	char **m_argv;
	std::mutex m_mutex;
	std::condition_variable m_cv;
	std::set<std::string> m_done;  // guarded by m_mutex
	std::atomic<int> m_requestId{0};  // used by the network thread and main() alike
	int m_logins = 0;
	int m_frontId = 0, m_sessionId = 0;
	bool m_cancelSent = false;
};

int main(int argc, char **argv)
{
	if (argc != 9)
	{
		fprintf(stderr, "usage: %s FRONT BROKER USER PASSWORD APP_ID AUTH_CODE INSTRUMENT PRICE\n", argv[0]);
		return 2;
	}
	printf("%s\n", COrvexFtdcTraderApi::GetApiVersion());
	COrvexFtdcTraderApi *api = COrvexFtdcTraderApi::CreateFtdcTraderApi("./");
	CTrader trader(api, argv);
	api->RegisterSpi(&trader);
	api->RegisterFront(argv[1]);
	api->SubscribePrivateTopic(ORVEX_RESUME_FROM_RECEIVED);  // returns missed while away come later
	api->SubscribePublicTopic(ORVEX_RESUME_FROM_NOW);
	api->Init();

	bool ok = trader.Wait("login", 20);
	if (ok)
	{
		COrvexFtdcSettlementInfoConfirmField confirm = {};
		Copy(confirm.BrokerID, argv[2]);
		Copy(confirm.InvestorID, argv[3]);
		ok = trader.Send("settlement confirmation", api->ReqSettlementInfoConfirm(&confirm, trader.NextRequestId()))
			&& trader.Wait("settlement", 10);
	}
	if (ok)
	{
		COrvexFtdcQryInstrumentField query = {};
		Copy(query.InstrumentID, argv[7]);
		ok = trader.Query("instrument query", [&] { return api->ReqQryInstrument(&query, trader.NextRequestId()); })
			&& trader.Wait("instruments", 10);
	}
	COrvexFtdcInputOrderField order = {};
	if (ok)
	{
		Copy(order.BrokerID, argv[2]);
		Copy(order.InvestorID, argv[3]);
		Copy(order.UserID, argv[3]);
		Copy(order.InstrumentID, argv[7]);
		Copy(order.OrderRef, "1");
		order.OrderPriceType = kLimitPrice;
		order.Direction = kBuy;
		order.CombOffsetFlag[0] = kOpen;
		order.CombHedgeFlag[0] = kSpeculation;
		order.LimitPrice = atof(argv[8]);
		order.VolumeTotalOriginal = 1;
		order.TimeCondition = kGoodForDay;
		order.VolumeCondition = kAnyVolume;
		order.MinVolume = 1;
		order.ContingentCondition = kImmediately;
		order.ForceCloseReason = kNotForceClose;
		ok = trader.Send("order", api->ReqOrderInsert(&order, trader.NextRequestId())) && trader.Wait("order", 10);
	}
	if (ok)
	{
		// A resting order is named by the session that sent it and its reference.
		COrvexFtdcInputOrderActionField cancel = {};
		Copy(cancel.BrokerID, argv[2]);
		Copy(cancel.InvestorID, argv[3]);
		Copy(cancel.UserID, argv[3]);
		Copy(cancel.InstrumentID, argv[7]);
		Copy(cancel.OrderRef, order.OrderRef);
		cancel.FrontID = trader.FrontId();
		cancel.SessionID = trader.SessionId();
		cancel.ActionFlag = kDelete;
		trader.CancelSent();
		ok = trader.Send("cancellation", api->ReqOrderAction(&cancel, trader.NextRequestId())) && trader.Wait("cancel", 10);
	}
	COrvexFtdcUserLogoutField logout = {};
	Copy(logout.BrokerID, argv[2]);
	Copy(logout.UserID, argv[3]);
	if (trader.Send("logout", api->ReqUserLogout(&logout, trader.NextRequestId())))
		trader.Wait("logout", 10);
	api->Release();  // stops the library's threads; no callback comes after it returns
	return ok ? 0 : 1;
}
