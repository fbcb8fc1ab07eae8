#include "mdapi/FtdcMdApiImpl.h"

#include "userapi/OrvexFtdcUserApiImplBase.h"

CFtdcMdApiImpl::CFtdcMdApiImpl(COrvexFtdcUserApi *pUserApi) : m_pUserApi(pUserApi), m_pSpi(nullptr)
{
	if (m_pUserApi != nullptr)
		m_pUserApi->RegisterSpi(this);
}

void CFtdcMdApiImpl::Release()
{
	if (COrvexFtdcUserApiImplBase::ReleaseFromFacade(m_pUserApi))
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
