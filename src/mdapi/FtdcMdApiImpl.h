// The market-data facade: forwards the program's operations to the internal user API object
// and relays its market-data callbacks to the program's callback object. Operations run on
// the program's threads; callbacks on the API's network thread, and with UDP or multicast
// market data also on that receiver's thread. Owns the internal object, never the program's
// callback object.
#ifndef ORVEX_MDAPI_FTDCMDAPIIMPL_H
#define ORVEX_MDAPI_FTDCMDAPIIMPL_H

#include <atomic>

#include "OrvexFtdcMdApi.h"
#include "OrvexFtdcUserApi.h"

class CFtdcMdApiImpl final : public COrvexFtdcMdApi, public COrvexFtdcUserSpi
{
public:
	// Takes ownership of pUserApi (CreateFtdcMdApi passes a new internal object; tests pass
	// one of their own) and registers the facade as its callback object.
	explicit CFtdcMdApiImpl(COrvexFtdcUserApi *pUserApi);

	// Frees the internal object and the facade; refused, and both stay, exactly where the
	// internal object refuses (a thread on which the library calls the program).
	void Release() override;
	void RegisterSpi(COrvexFtdcMdSpi *pSpi) override;
	// Writes '0' into the caller's LoginMode (it stays there), then passes the record on.
	void RegisterNsvcUserInfo(COrvexFtdcNsvcUserInfoField *pNsvcUserInfo) override;

#include "mdapi/FtdcMdApiImplForwards.inc"

private:
	~CFtdcMdApiImpl() = default;

	COrvexFtdcUserApi *m_pUserApi;
	std::atomic<COrvexFtdcMdSpi *> m_pSpi;  // set by a program thread, read by the callback threads
};

#endif
