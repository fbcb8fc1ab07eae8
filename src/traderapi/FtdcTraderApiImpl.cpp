/*
 * Wraps the internal user API for trading: operations go to it, and its callbacks reach the
 * program's callback object. The app mode starts at '4' and is reset to it by Init and each
 * disconnection; a successful authentication answer sets it to the answer's AppType. Under '1' the
 * login collects and submits a fresh record, and under '2' it submits the record kept by
 * RegisterUserSystemInfo. SubmitUserSystemInfo is accepted only under '3'.
 */
#include "traderapi/FtdcTraderApiImpl.h"

#include <stdio.h>
#include <string.h>

#include "clientdatacollect/linux/LinuxDataCollect.h"
#include "userapi/OrvexFtdcUserApiImplBase.h"
#include "userapi/TextWords.h"

namespace
{
const int kHeaderBlockSize = 16;
}  // namespace

CFtdcTraderApiImpl::CFtdcTraderApiImpl(COrvexFtdcUserApi *pUserApi)
	: m_pUserApi(pUserApi), m_pSpi(nullptr), m_pCollectedSystemInfo(nullptr), m_pRegisteredSystemInfo(nullptr),
	  m_chAppMode('4')
{
	if (m_pUserApi != nullptr)
		m_pUserApi->RegisterSpi(this);
}

CFtdcTraderApiImpl::~CFtdcTraderApiImpl()
{
	delete m_pRegisteredSystemInfo;
	delete m_pCollectedSystemInfo;
}

void CFtdcTraderApiImpl::Release()
{
	// Deleted only when the internal object agrees to go, since the facade stays registered as its
	// callback object.
	if (COrvexFtdcUserApiImplBase::ReleaseFromFacade(m_pUserApi))
		delete this;
}

void CFtdcTraderApiImpl::Init()
{
	m_chAppMode.store('4');
	m_pUserApi->Init();
}

void CFtdcTraderApiImpl::RegisterSpi(COrvexFtdcTraderSpi *pSpi)
{
	m_pSpi.store(pSpi);
}

int CFtdcTraderApiImpl::DecodeAndSubstitueSystemInfoHeader(COrvexFtdcUserSystemInfoField *pUserSystemInfo)
{
	if (pUserSystemInfo->ClientSystemInfoLen < kHeaderBlockSize)
	{
		printf("Bad format user system info\n");
		fflush(stdout);
		return -1;
	}
	unsigned char block[kHeaderBlockSize];
	// Deciphered in a local copy and written back only on success, so a failed deciphering leaves
	// the record as it was.
	memcpy(block, pUserSystemInfo->ClientSystemInfo, sizeof(block));
	if (AES_DecodeCollectData(block) != 0)
	{
		printf("User system info is not collected by VXR\n");
		fflush(stdout);
		return -2;
	}
	memcpy(pUserSystemInfo->ClientSystemInfo, block, sizeof(block));
	return 0;
}

int CFtdcTraderApiImpl::CheckStatus(const COrvexFtdcUserSystemInfoField *pUserSystemInfo)
{
	// Byte 1 of the deciphered header, e.g. '2' gives 0 and 'A' gives -6.
	char status = pUserSystemInfo->ClientSystemInfo[1];
	return (status >= '0' && status <= '3') ? 0 : -6;
}

int CFtdcTraderApiImpl::RegisterUserSystemInfo(COrvexFtdcUserSystemInfoField *pUserSystemInfo)
{
	if (pUserSystemInfo == nullptr)
		return -1;
	// The header is deciphered in place before the mode check, so even a refused call (-3) leaves
	// the caller's record deciphered.
	int result = DecodeAndSubstitueSystemInfoHeader(pUserSystemInfo);
	if (result != 0)
		return result;
	if (CheckStatus(pUserSystemInfo) != 0)
		return -6;
	if (m_chAppMode.load() != '2')
	{
		printf("RegisterUserSystemInfo not permitted\n");
		fflush(stdout);
		return -3;
	}
	// Any failure of CheckUserSystemInfo becomes -5.
	if (CheckUserSystemInfo(pUserSystemInfo) != 0)
		return -5;
	// The first registration allocates; later ones overwrite the same record, so a login submits
	// the last one registered.
	if (m_pRegisteredSystemInfo == nullptr)
		m_pRegisteredSystemInfo = new COrvexFtdcUserSystemInfoField;
	memcpy(m_pRegisteredSystemInfo, pUserSystemInfo, sizeof(*m_pRegisteredSystemInfo));
	return 0;
}

int CFtdcTraderApiImpl::SubmitUserSystemInfo(COrvexFtdcUserSystemInfoField *pUserSystemInfo)
{
	if (pUserSystemInfo == nullptr)
		return -1;
	int result = DecodeAndSubstitueSystemInfoHeader(pUserSystemInfo);
	if (result != 0)
		return result;
	if (CheckStatus(pUserSystemInfo) != 0)
		return -6;
	if (m_chAppMode.load() != '3')
	{
		printf("SubmitUserSystemInfo not permitted\n");
		fflush(stdout);
		return -4;
	}
	return m_pUserApi->SubmitUserSystemInfo(pUserSystemInfo);
}

void CFtdcTraderApiImpl::CollectSystemInfo(const COrvexFtdcReqUserLoginField *pReqUserLogin)
{
	// Each login under '1' replaces the previous collected record.
	delete m_pCollectedSystemInfo;
	// Value-initialised, so every field is zero before collection fills it.
	m_pCollectedSystemInfo = new COrvexFtdcUserSystemInfoField();
	COrvexFtdcUserSystemInfoField &r = *m_pCollectedSystemInfo;
	// A collection with missing items still yields a record, marked in its header.
	VXR_GetSystemInfoUnAesEncode(r.ClientSystemInfo, r.ClientSystemInfoLen);
	CopyTextZeroFilled(r.BrokerID, pReqUserLogin->BrokerID);
	CopyTextZeroFilled(r.UserID, pReqUserLogin->UserID);
}

int CFtdcTraderApiImpl::ReqUserLogin(COrvexFtdcReqUserLoginField *pReqUserLogin, int nRequestID)
{
	// Without a record the internal object refuses the login: nothing goes before it.
	if (pReqUserLogin == nullptr)
		return m_pUserApi->ReqUserLogin(pReqUserLogin, nRequestID);
	// A failed submission does not stop the login: the front decides what it requires.
	char mode = m_chAppMode.load();
	if (mode == '1')
	{
		CollectSystemInfo(pReqUserLogin);
		m_pUserApi->SubmitUserSystemInfo(m_pCollectedSystemInfo);
	}
	else if (mode == '2' && m_pRegisteredSystemInfo != nullptr)
	{
		// BrokerID and UserID come from each login, overwriting what registration copied.
		COrvexFtdcUserSystemInfoField &r = *m_pRegisteredSystemInfo;
		CopyTextZeroFilled(r.BrokerID, pReqUserLogin->BrokerID);
		CopyTextZeroFilled(r.UserID, pReqUserLogin->UserID);
		m_pUserApi->SubmitUserSystemInfo(m_pRegisteredSystemInfo);
	}
	// Under '3', '4', or '2' with nothing registered, only the login goes.
	return m_pUserApi->ReqUserLogin(pReqUserLogin, nRequestID);
}

void CFtdcTraderApiImpl::OnFrontDisconnected(int nReason)
{
	// A new session must authenticate again before anything goes with its login.
	m_chAppMode.store('4');
	// Loaded once, so the pointer cannot change between the null check and the call.
	COrvexFtdcTraderSpi *spi = m_pSpi.load();
	if (spi != nullptr)
		spi->OnFrontDisconnected(nReason);
}

void CFtdcTraderApiImpl::OnRspAuthenticate(COrvexFtdcRspAuthenticateField *pRspAuthenticate,
	COrvexFtdcRspInfoField *pRspInfo, int nRequestID, bool bIsLast)
{
	// An answer without response information is not a success: the mode stays.
	if (pRspInfo != nullptr && pRspInfo->ErrorID == 0 && pRspAuthenticate != nullptr)
		m_chAppMode.store(pRspAuthenticate->AppType);
	COrvexFtdcTraderSpi *spi = m_pSpi.load();
	if (spi != nullptr)
		spi->OnRspAuthenticate(pRspAuthenticate, pRspInfo, nRequestID, bIsLast);
}
