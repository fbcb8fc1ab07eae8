// The bottom layer of the datagram stack: one received datagram becomes one package for
// the layer attached with id 0, and one package sent down becomes one datagram. No write
// cache and no state between sends, so it needs no lock. Reactor thread only, except that
// Push is one send call. The channel is the session's.
#ifndef ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPCHANNELPROTOCOL_H
#define ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPCHANNELPROTOCOL_H

#include "channelprotocol/Protocol.h"
#include "ptopudpchannelprotocol/PTOPUdpChannelPackage.h"

class CChannel;

class CPTOPUdpChannelProtocol : public CProtocol
{
public:
	CPTOPUdpChannelProtocol(CReactor *reactor, CChannel *channel, int size);
	~CPTOPUdpChannelProtocol() override;

	// One write of the whole window: 0 when all of it went out, else -1 (a datagram that
	// would block is dropped, not queued).
	int Push(CPackage *package, CProtocol *upper) override;

	// Reads one datagram and passes it up. A lost channel sends 0x1001 to the error
	// handler, which may delete this layer: nothing here is touched after that.
	int HandleInput() override;
	int HandleOutput() override;
	void OnTimer(int timerId) override;
	void GetIds(int *readId, int *writeId) override;
	int Flush();

	CChannel *GetChannel() const { return m_pChannel; }

private:
	CChannel *m_pChannel;
	CPTOPUdpChannelPackage m_package;
};

#endif
