// The exported statics of the market-data library: its factory and its version text.
#include "mdapi/FtdcMdApiImpl.h"

COrvexFtdcMdApi *COrvexFtdcMdApi::CreateFtdcMdApi(const char *pszFlowPath, bool bIsUsingUdp, bool bIsMulticast)
{
	return new CFtdcMdApiImpl(COrvexFtdcUserApi::CreateFtdcUserApi(pszFlowPath, bIsUsingUdp, bIsMulticast));
}

const char *COrvexFtdcMdApi::GetApiVersion()
{
	return COrvexFtdcUserApi::GetApiVersion();
}
