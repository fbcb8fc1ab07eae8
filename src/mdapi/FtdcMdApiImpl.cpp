#include "mdapi/FtdcMdApiImpl.h"

#include "userapi/OrvexFtdcUserApiImplBase.h"

CFtdcMdApiImpl::CFtdcMdApiImpl(COrvexFtdcUserApi *pUserApi) : m_pUserApi(pUserApi), m_pSpi(nullptr)
{
	if (m_pUserApi != nullptr)
		m_pUserApi->RegisterSpi(this);
}

void CFtdcMdApiImpl::Release()
{
	// Refused on a thread that calls the program, with the internal object's line: that
	// thread goes on calling this facade, which stays as well.
	bool refused = COrvexFtdcUserApiImplBase::RefusesRelease(m_pUserApi);
	if (m_pUserApi != nullptr)
		m_pUserApi->Release();
	if (refused)
		return;
	m_pUserApi = nullptr;
	delete this;
}

void CFtdcMdApiImpl::RegisterSpi(COrvexFtdcMdSpi *pSpi)
{
	m_pSpi.store(pSpi);
}

void CFtdcMdApiImpl::RegisterNsvcUserInfo(COrvexFtdcNsvcUserInfoField *pNsvcUserInfo)
{
	// Without a record the internal object prints its line and ignores the call.
	if (pNsvcUserInfo != nullptr)
		pNsvcUserInfo->LoginMode = '0';
	m_pUserApi->RegisterNsvcUserInfo(pNsvcUserInfo);
}
