// Depth market data as the front sends it, for the benchmarks: records of many instruments,
// their 0xF101 packages and the XMP frames around them, plain or zero-run coded.
#ifndef ORVEX_BENCH_DEPTHFEED_H
#define ORVEX_BENCH_DEPTHFEED_H

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "XMPFrame.h"
#include "compressprotocol/CompressUtil.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "ftddata/FtdData.h"
#include "ftddata/FtdPackageDefines.h"

// Futures ids for a small market; option ids, longer and of several lengths, beyond 100.
inline std::string InstrumentId(int instrument, int instruments)
{
	char id[31];
	if (instruments <= 100)
		snprintf(id, sizeof(id), "IF26%02d", instrument);
	else
		snprintf(id, sizeof(id), "IO26%02d-%c-%d", instrument % 12 + 1,
		         (instrument / 12) % 2 != 0 ? 'C' : 'P', 2000 + 10 * (instrument / 24));
	return id;
}

// Prices and volumes differ from one instrument to the next, as do their bytes on the wire.
inline CFTDDepthMarketDataField SampleDepth(int instrument, int instruments)
{
	double step = 0.2 * (instrument % 97);
	CFTDDepthMarketDataField r;
	memset(&r, 0, sizeof(r));
	strcpy(r.TradingDay, "20261214");
	strcpy(r.InstrumentID, InstrumentId(instrument, instruments).c_str());
	strcpy(r.ExchangeID, "CFFEX");
	r.LastPrice = 3912.4 + step;
	r.PreSettlementPrice = 3900.0 + step;
	r.OpenPrice = 3905.2 + step;
	r.HighestPrice = 3920.0 + step;
	r.LowestPrice = 3899.8 + step;
	r.Volume = 123456 + instrument;
	r.Turnover = 1.234e10 + 1e5 * instrument;
	r.OpenInterest = 98765 + instrument;
	r.UpperLimitPrice = 4290.0 + step;
	r.LowerLimitPrice = 3510.0 + step;
	strcpy(r.UpdateTime, "10:15:01");
	r.UpdateMillisec = 500;
	r.BidPrice1 = 3912.2 + step;
	r.BidVolume1 = 3 + instrument % 7;
	r.AskPrice1 = 3912.6 + step;
	r.AskVolume1 = 5 + instrument % 5;
	r.AveragePrice = 3910.1 + step;
	strcpy(r.ActionDay, "20261214");
	return r;
}

// One 0xF101 package of one record, on series 0 as the front sends it.
inline std::string DepthPackage(const CFTDDepthMarketDataField &record)
{
	const CFieldDescribe &d = CFTDDepthMarketDataField::m_Describe;
	CFTDCPackage p;
	p.ConstructAllocate(FTDC_PACKAGE_MAX_SIZE, FTDC_HEADER_LENGTH);
	p.PreparePackage(FTD_TID_RtnDepthMarketData, 'L', 12);
	d.StructToStream(reinterpret_cast<const char *>(&record),
	                 p.AllocField(d.m_FieldID, static_cast<uint16_t>(d.m_nStreamSize)));
	p.MakePackage();
	return std::string(p.Address(), static_cast<size_t>(p.Length()));
}

inline std::string ZeroRunCoded(const std::string &plain)
{
	std::string coded(plain.size() * 2, '\0');
	unsigned long n = coded.size();
	CompressUtil::Zerocompress(reinterpret_cast<const unsigned char *>(plain.data()), plain.size(),
	                           reinterpret_cast<unsigned char *>(&coded[0]), n);
	coded.resize(n);
	return coded;
}

// XMP frame of type 2 around a compression header (upper layer 1) and the package.
inline std::string DepthFrame(const std::string &package, bool zeroRun)
{
	std::string body;
	body.push_back(1);
	body.push_back(zeroRun ? 3 : 0);
	body += zeroRun ? ZeroRunCoded(package) : package;
	return XMPFrame(2, body);
}

// The instruments 0 .. instruments - 1, each once, in an order fixed by the seed.
inline std::vector<int> ShuffledInstruments(int instruments, unsigned seed)
{
	std::vector<int> order(static_cast<size_t>(instruments));
	for (int i = 0; i < instruments; i++)
		order[static_cast<size_t>(i)] = i;
	std::shuffle(order.begin(), order.end(), std::mt19937(seed));
	return order;
}

// One frame per instrument in a shuffled order, at least 64 frames.
inline std::string DepthStream(int instruments, bool zeroRun)
{
	std::vector<int> order = ShuffledInstruments(instruments, 1);
	std::string stream;
	for (size_t i = 0; i < std::max<size_t>(64, order.size()); i++) {
		int instrument = order[i % order.size()];
		stream += DepthFrame(DepthPackage(SampleDepth(instrument, instruments)), zeroRun);
	}
	return stream;
}

#endif
