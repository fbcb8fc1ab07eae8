// The FTDC session's package handler for the benchmarks: counts the packages and, when
// asked, converts each one's depth-market-data record. Reactor thread of the session.
#ifndef ORVEX_BENCH_PACKAGECOUNTER_H
#define ORVEX_BENCH_PACKAGECOUNTER_H

#include "ftdcprotocol/FTDCPackage.h"
#include "ftdcprotocol/FTDCSessionCallback.h"
#include "ftddata/FtdData.h"

class CPackageCounter : public CFTDCSessionCallback
{
public:
	explicit CPackageCounter(bool convert) : m_convert(convert) {}
	int HandlePackage(CFTDCPackage *package, CFTDCSession *) override
	{
		m_count++;
		m_tids += package->GetTID();
		if (m_convert)
			package->GetSingleField(&CFTDDepthMarketDataField::m_Describe, &m_record);
		return 0;
	}
	long m_count = 0;
	unsigned long m_tids = 0;

private:
	bool m_convert;
	CFTDDepthMarketDataField m_record;
};

#endif
