// The receive buffer of a channel protocol: the window holds the bytes read from the
// channel and not yet consumed by the layer above. Reactor thread only.
#ifndef ORVEX_CHANNELPROTOCOL_CHANNELPACKAGE_H
#define ORVEX_CHANNELPROTOCOL_CHANNELPACKAGE_H

#include "datastruct/Package.h"

class CChannel;

class CChannelPackage : public CPackage
{
public:
	explicit CChannelPackage(int size);
	~CChannelPackage() override;

	int GetActiveID() override { return 0; }
	int ValidPackage() override { return Length(); }

	// One read behind the unread bytes (a stream) or over the whole buffer (a datagram);
	// the channel's read result.
	int ReadFromChannel(CChannel *channel);
	// The buffer holds bytes up to its end: a stream read filled all the room it was offered.
	bool IsFull() const;
};

#endif
