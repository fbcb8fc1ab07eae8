#include "userapi/OrvexFtdcUserApiImpl.h"

#include "datastruct/FieldIterator.h"
#include "ftddata/FtdCodec.h"

void COrvexFtdcUserApiImpl::OnRtnDepthMarketData(CFTDCPackage *package, unsigned short series)
{
	// The store keeps its own copy; the callback sees the record as received, where it
	// was converted (the public record has the same layout).
	CFTDDepthMarketDataField received;
	for (CNamedFieldIterator it(Begin(package), End(package),
	                            &CFTDDepthMarketDataField::m_Describe);
	     !it.IsEnd(); it.Next()) {
		FTDStreamToStruct(received, it.m_pCurrent, it.m_nLength);
		COrvexFtdcUserApiImplBase::OnRtnDepthMarketData(&received, series);
		COrvexFtdcUserSpi *spi = GetSpi();
		if (spi != nullptr)
			spi->OnRtnDepthMarketData(
				reinterpret_cast<COrvexFtdcDepthMarketDataField *>(&received));
	}
}

void COrvexFtdcUserApiImpl::DeliverError(
	CFTDCPackage *package, void (COrvexFtdcUserSpi::*callback)(COrvexFtdcRspInfoField *, int, bool))
{
	COrvexFtdcRspInfoField rspInfo;
	COrvexFtdcRspInfoField *pRspInfo = FindRspInfo(package, &rspInfo);
	COrvexFtdcUserSpi *spi = GetSpi();
	if (spi != nullptr)
		(spi->*callback)(pRspInfo, static_cast<int>(package->GetRequestId()), true);
}
