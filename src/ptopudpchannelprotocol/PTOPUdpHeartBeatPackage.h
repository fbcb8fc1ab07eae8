// The heartbeat of the datagram stack: exactly the two bytes 60 7E, with no header of any
// other layer. On reception the length alone decides: every two-byte datagram counts as a
// heartbeat. One thread at a time, like every package.
#ifndef ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPHEARTBEATPACKAGE_H
#define ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPHEARTBEATPACKAGE_H

#include "datastruct/Package.h"

const int PTOPUDP_HEARTBEAT_LENGTH = 2;

class CPTOPUdpHeartBeatPackage : public CPackage
{
public:
	CPTOPUdpHeartBeatPackage();
	~CPTOPUdpHeartBeatPackage() override;

	// Received packages go to the layer attached with id 1 (the market-data layer).
	int GetActiveID() override;
	int ValidPackage() override;
	int MakePackage() override;

	// Writes the heartbeat at the start of the buffer; returns its length, 2 (or -1
	// without a buffer).
	virtual int MakePTOPUdpHeartBeatPackage();

	// True for a received window that is a heartbeat.
	static bool IsHeartBeat(const CPackage *package) { return package->Length() == PTOPUDP_HEARTBEAT_LENGTH; }
};

#endif
