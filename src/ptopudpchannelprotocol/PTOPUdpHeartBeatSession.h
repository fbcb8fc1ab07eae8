// The datagram session with the heartbeat layer attached above its channel protocol.
// Reactor thread only; owns the heartbeat layer, deleted before the base's layers.
#ifndef ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPHEARTBEATSESSION_H
#define ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPHEARTBEATSESSION_H

#include "ptopudpchannelprotocol/PTOPUdpSession.h"

class CPTOPUdpHeartBeatProtocol;

// Receive size of every heartbeat session: a longer datagram is cut.
const int PTOPUDP_RECEIVE_SIZE = 1024;

class CPTOPUdpHeartBeatSession : public CPTOPUdpSession
{
public:
	CPTOPUdpHeartBeatSession(CReactor *reactor, CChannel *channel);
	~CPTOPUdpHeartBeatSession() override;

	// 0x3001 to 0x3003 never end the session.
	int HandleEvent(int eventId, unsigned int param, void *data) override;

	CPTOPUdpHeartBeatProtocol *GetHeartBeatProtocol() const { return m_pHeartBeatProtocol; }

protected:
	CPTOPUdpHeartBeatProtocol *m_pHeartBeatProtocol;
};

#endif
