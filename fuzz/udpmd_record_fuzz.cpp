// Feeds arbitrary datagrams to the UDP market-data record readers. The bytes sit in a heap
// block of exactly their length, so any read outside the datagram is caught.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "ftddata/FtdData.h"
#include "udpmdprotocol/UdpMDPackage.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *datagram = new char[size == 0 ? 1 : size];
	if (size != 0)
		memcpy(datagram, data, size);
	CUdpMDPackage package;
	package.SetData(datagram, static_cast<int>(size));

	package.GetTID();
	package.GetTCPSessionID();
	CFTDDepthMarketDataField depth;
	memset(&depth, 0, sizeof(depth));
	unsigned int sequenceNo = 0;
	package.getMarketData(sequenceNo, &depth);
	CFTDForQuoteRspField forQuote;
	memset(&forQuote, 0, sizeof(forQuote));
	package.getForQuoteRsp(&forQuote);

	// Every field reader from every start, the way a caller walking the record would.
	int cursor = 0;
	for (int i = 0; i < 40 && cursor < static_cast<int>(size); i++) {
		switch (i % 3) {
		case 0:
			package.getFieldAsLong(cursor);
			break;
		case 1:
			package.getFieldAsDouble(cursor);
			break;
		default:
			package.getFieldAsString(cursor);
			break;
		}
	}
	delete[] datagram;
	return 0;
}
