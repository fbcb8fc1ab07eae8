// The exported statics of the trading library: its factory and its version text.
#include "traderapi/FtdcTraderApiImpl.h"

COrvexFtdcTraderApi *COrvexFtdcTraderApi::CreateFtdcTraderApi(const char *pszFlowPath)
{
	// No market data over UDP or multicast in the trading library.
	return new CFtdcTraderApiImpl(COrvexFtdcUserApi::CreateFtdcUserApi(pszFlowPath, false, false));
}

const char *COrvexFtdcTraderApi::GetApiVersion()
{
	return COrvexFtdcUserApi::GetApiVersion();
}
