// The member templates of COrvexFtdcUserApiImpl, for the generated handlers that instantiate
// them (OrvexFtdcUserApiOperations.cpp); nothing else includes this. The packers' converter,
// AddRequestField, is the base's.
// Threads and locks as for the class.
#ifndef ORVEX_USERAPI_ORVEXFTDCUSERAPIIMPLTEMPLATES_H
#define ORVEX_USERAPI_ORVEXFTDCUSERAPIIMPLTEMPLATES_H

#include "datastruct/FieldDescribe.h"
#include "datastruct/FieldIterator.h"
#include "ftddata/FtdCodec.h"
#include "userapi/OrvexFtdcUserApiImpl.h"

// Delivers each record of the given field in a response package, with the package's response
// information and request ID. The last flag is true only on the final record of a package that
// ends its chain: a last package holding two records gives false, then true.
template <class TRecord>
void COrvexFtdcUserApiImpl::DeliverResponse(
	CFTDCPackage *package, const CFieldDescribe &describe,
	void (COrvexFtdcUserSpi::*callback)(TRecord *, COrvexFtdcRspInfoField *, int, bool))
{
	COrvexFtdcRspInfoField rspInfo;
	// rspInfo is local storage that FindRspInfo may fill; the pointer it returns, or null, goes to
	// every callback for this package.
	COrvexFtdcRspInfoField *pRspInfo = FindRspInfo(package, &rspInfo);
	const int requestId = static_cast<int>(package->GetRequestId());
	const bool lastPackage = package->m_FTDCHeader.Chain == FTDC_CHAIN_LAST;
	// One record is reused for every field, so the pointer handed to the callback is valid only
	// during that call.
	TRecord record;
	bool called = false;
	CNamedFieldIterator it(Begin(package), End(package), &describe);
	while (!it.IsEnd()) {
		FTDStreamToStruct(record, it.m_pCurrent, it.m_nLength);
		// Advance first: the last flag needs to know whether another record follows.
		it.Next();
		// The callback object is read again for each record, so one registered meanwhile receives
		// the records that follow.
		COrvexFtdcUserSpi *spi = GetSpi();
		if (spi != nullptr) {
			(spi->*callback)(&record, pRspInfo, requestId, lastPackage && it.IsEnd());
			called = true;
		}
	}
	// A package with no record of this field still answers once, with a null record and the last
	// flag true.
	COrvexFtdcUserSpi *spi = GetSpi();
	if (!called && spi != nullptr)
		(spi->*callback)(nullptr, pRspInfo, requestId, true);
}

// Each record of the field is one callback; a package with none calls nothing.
template <class TRecord>
void COrvexFtdcUserApiImpl::DeliverReturn(CFTDCPackage *package, const CFieldDescribe &describe,
                                          void (COrvexFtdcUserSpi::*callback)(TRecord *))
{
	TRecord record;
	for (CNamedFieldIterator it(Begin(package), End(package), &describe); !it.IsEnd(); it.Next()) {
		FTDStreamToStruct(record, it.m_pCurrent, it.m_nLength);
		COrvexFtdcUserSpi *spi = GetSpi();
		if (spi != nullptr)
			(spi->*callback)(&record);
	}
}

// Works like DeliverResponse, minus the request ID and last flag; a package with no record gives
// one call with a null record.
template <class TRecord>
void COrvexFtdcUserApiImpl::DeliverErrorReturn(
	CFTDCPackage *package, const CFieldDescribe &describe,
	void (COrvexFtdcUserSpi::*callback)(TRecord *, COrvexFtdcRspInfoField *))
{
	COrvexFtdcRspInfoField rspInfo;
	COrvexFtdcRspInfoField *pRspInfo = FindRspInfo(package, &rspInfo);
	TRecord record;
	bool called = false;
	for (CNamedFieldIterator it(Begin(package), End(package), &describe); !it.IsEnd();) {
		FTDStreamToStruct(record, it.m_pCurrent, it.m_nLength);
		it.Next();
		COrvexFtdcUserSpi *spi = GetSpi();
		if (spi != nullptr) {
			(spi->*callback)(&record, pRspInfo);
			called = true;
		}
	}
	COrvexFtdcUserSpi *spi = GetSpi();
	if (!called && spi != nullptr)
		(spi->*callback)(nullptr, pRspInfo);
}

#endif
