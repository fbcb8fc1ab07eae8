// The exported statics of the user API: its factory and its version text.
#include <signal.h>
#include <stdio.h>

#include "event/SelectReactor.h"
#include "userapi/OrvexFtdcUserApiImpl.h"
#include "utility/VersionReport.h"

// SIGUSR1 only cuts the API thread's wait short (requests wake it with an event of their own).
void sig_api_handler(int) {}

COrvexFtdcUserApi *COrvexFtdcUserApi::CreateFtdcUserApi(const char *pszFlowPath, bool bIsUsingUdp, bool bIsMulticast)
{
	if (signal(SIGUSR1, sig_api_handler) == SIG_ERR)
		puts("SIG_ERR");
	CSelectReactor *reactor = new CSelectReactor();
	return new COrvexFtdcUserApiImpl(pszFlowPath, reactor, bIsUsingUdp, bIsMulticast);
}

const char *COrvexFtdcUserApi::GetApiVersion()
{
	return VERSION_TEXT;
}
