// The trading facade: forwards the program's operations to the internal user API object and
// relays its callbacks to the program's callback object; around the login it submits the
// terminal information as the app type of the last authentication decides. Operations run on
// the program's threads, callbacks on the API's network thread. Owns the internal object and
// the two terminal-information records; never owns the program's callback object.
#ifndef ORVEX_TRADERAPI_FTDCTRADERAPIIMPL_H
#define ORVEX_TRADERAPI_FTDCTRADERAPIIMPL_H

#include <atomic>

#include "OrvexFtdcTraderApi.h"
#include "OrvexFtdcUserApi.h"

class CFtdcTraderApiImpl final : public COrvexFtdcTraderApi, public COrvexFtdcUserSpi
{
public:
	// Takes ownership of pUserApi (CreateFtdcTraderApi passes a new internal object; tests
	// pass one of their own) and registers the facade as its callback object.
	explicit CFtdcTraderApiImpl(COrvexFtdcUserApi *pUserApi);

	// Frees the internal object and the facade; refused, and both stay, exactly where the
	// internal object refuses (a thread on which the library calls the program).
	void Release() override;
	void Init() override;
	void RegisterSpi(COrvexFtdcTraderSpi *pSpi) override;
	int RegisterUserSystemInfo(COrvexFtdcUserSystemInfoField *pUserSystemInfo) override;
	int SubmitUserSystemInfo(COrvexFtdcUserSystemInfoField *pUserSystemInfo) override;
	int ReqUserLogin(COrvexFtdcReqUserLoginField *pReqUserLogin, int nRequestID) override;

	// Network thread.
	void OnFrontDisconnected(int nReason) override;
	void OnRspAuthenticate(COrvexFtdcRspAuthenticateField *pRspAuthenticate, COrvexFtdcRspInfoField *pRspInfo,
		int nRequestID, bool bIsLast) override;

	// The app mode that decides what goes with the login ('4' until an authentication).
	char AppMode() const { return m_chAppMode.load(); }

#include "traderapi/FtdcTraderApiImplForwards.inc"

private:
	~CFtdcTraderApiImpl();

	// Deciphers the first block of the record's terminal information in place: 0, or -1
	// (too short) or -2 (cannot decipher) with their printed lines.
	static int DecodeAndSubstitueSystemInfoHeader(COrvexFtdcUserSystemInfoField *pUserSystemInfo);
	// 0 when the collection status in the header is '0' to '3', else -6.
	static int CheckStatus(const COrvexFtdcUserSystemInfoField *pUserSystemInfo);
	// Collects this terminal's information into a fresh record for the login's user.
	void CollectSystemInfo(const COrvexFtdcReqUserLoginField *pReqUserLogin);

	COrvexFtdcUserApi *m_pUserApi;
	std::atomic<COrvexFtdcTraderSpi *> m_pSpi;  // set by a program thread, read by the network thread
	COrvexFtdcUserSystemInfoField *m_pCollectedSystemInfo;
	COrvexFtdcUserSystemInfoField *m_pRegisteredSystemInfo;
	std::atomic<char> m_chAppMode;  // written by both threads, read by program threads
};

#endif
