// The receive buffer of the datagram stack's bottom layer: one read of the channel is one
// datagram, and the window covers exactly it. Upper layers share the buffer instead of
// copying it. Used on the session's reactor thread only.
#ifndef ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPCHANNELPACKAGE_H
#define ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPCHANNELPACKAGE_H

#include "datastruct/Package.h"

class CChannel;

class CPTOPUdpChannelPackage : public CPackage
{
public:
	// A buffer of size bytes, no room in front.
	explicit CPTOPUdpChannelPackage(int size);
	~CPTOPUdpChannelPackage() override;

	// A received datagram goes to the upper layer attached with id 0.
	int GetActiveID() override;
	// A datagram is always one whole frame.
	int ValidPackage() override;

	// Reads one datagram into the buffer: > 0 its length (the window), 0 nothing now,
	// < 0 the channel is lost.
	int ReadFromChannel(CChannel *channel);
};

#endif
