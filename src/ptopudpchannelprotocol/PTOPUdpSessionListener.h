// Turns the channels a datagram server accepts into sessions of the factory while it has
// room and listening is on; otherwise the channel is closed at once. Manager thread only;
// owns its server (through the listen control).
#ifndef ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONLISTENER_H
#define ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONLISTENER_H

#include "network/ListenCtrl.h"

class CPTOPUdpSessionFactory;

class CPTOPUdpSessionListener : public CListenCtrl
{
public:
	CPTOPUdpSessionListener(CReactor *reactor, CPTOPUdpSessionFactory *factory, CServerBase *server);
	~CPTOPUdpSessionListener() override;

	// 0 when the factory made a session of the channel, -1 when the channel was closed.
	int OnConnected(CChannel *channel) override;

private:
	CPTOPUdpSessionFactory *m_pFactory;
};

#endif
