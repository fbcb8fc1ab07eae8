// The top of the datagram stack: hands every received record to its package callback (the
// session), whatever the callback answers. Reactor thread only; owns its two packages.
#ifndef ORVEX_UDPMDPROTOCOL_UDPMDPROTOCOL_H
#define ORVEX_UDPMDPROTOCOL_UDPMDPROTOCOL_H

#include "channelprotocol/Protocol.h"

// Sent to the error handler for a malformed record, which a record's frame check never
// reports; the session ignores it.
const int EVENT_UDPMD_BAD_PACKAGE = 0xF001;

class CUdpMDProtocol : public CProtocol
{
public:
	explicit CUdpMDProtocol(CReactor *reactor);
	~CUdpMDProtocol() override;

	// With a package callback the record is always consumed (0).
	int Pop(CPackage *package) override;
	int OnRecvErrorPackage(CPackage *lowerPackage) override;
};

#endif
