// Serves a datagram server's one channel on a reactor: every input event goes to
// OnConnected with that channel. Reactor thread only; owns the server and the channel.
#ifndef ORVEX_NETWORK_UDPLISTENCTRL_H
#define ORVEX_NETWORK_UDPLISTENCTRL_H

#include "event/EventHandler.h"

class CChannel;
class CServerBase;

class CUdpListenCtrl : public CEventHandler
{
public:
	CUdpListenCtrl(CReactor *reactor, CServerBase *server);
	~CUdpListenCtrl() override;

	int HandleInput() override;
	void GetIds(int *readId, int *writeId) override;
	virtual int OnConnected(CChannel *channel) = 0;

protected:
	CServerBase *m_pServer;
	CChannel *m_pChannel;
};

#endif
