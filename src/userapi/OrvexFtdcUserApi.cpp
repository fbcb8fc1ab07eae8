// The exported statics of the user API: its factory and its version text.
#include <signal.h>
#include <stdio.h>

#include "event/SelectReactor.h"
#include "userapi/OrvexFtdcUserApiImpl.h"

// Version number, edition tag, and the date and time of the build.
static const char g_szApiVersion[] = "ORVEX User API 1.0.0 release " __DATE__ " " __TIME__;

// SIGUSR1 only cuts the API thread's wait short: requests queued for the front use it.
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
	return g_szApiVersion;
}
