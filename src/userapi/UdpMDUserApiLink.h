// What the UDP and multicast market-data receivers use of the TCP user API object: the
// callback object, the depth market-data store with its lock, and the channel-ready notice
// sent over TCP. The user API object implements it; the receivers call it on their own
// reactor threads and never own it.
#ifndef ORVEX_USERAPI_UDPMDUSERAPILINK_H
#define ORVEX_USERAPI_UDPMDUSERAPILINK_H

#include "event/Mutex.h"
#include "ftddata/FtdData.h"
#include "userapi/OrvexTopicDepthMarketDataStorage.h"

class COrvexFtdcUserSpi;

class CUdpMDUserApiLink
{
public:
	// The callback object of the moment, or null; read before every delivery.
	virtual COrvexFtdcUserSpi *GetSpi() const = 0;
	// Held across every lookup, change and market-data delivery of the store. Never taken
	// while the API lock is held.
	virtual CSpinMutex &GetStoreLock() = 0;
	virtual COrvexTopicDepthMarketDataStorage &GetDepthStore() = 0;
	// Sends NtfMulticastChannelReady (0x3013) with the group record on the TCP session at
	// once: 0, or -1 without a session. Takes the API lock; never called with the store lock.
	virtual int NotifyMulticastChannelReady(CFTDMulticastGroupInfoField *group) = 0;

protected:
	~CUdpMDUserApiLink() {}
};

#endif
