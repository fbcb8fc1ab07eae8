// Serves a server on a reactor: each accepted channel goes to OnConnected, which the owner
// implements and which takes the channel. Reactor thread only; owns the server.
#ifndef ORVEX_NETWORK_LISTENCTRL_H
#define ORVEX_NETWORK_LISTENCTRL_H

#include "event/EventHandler.h"

class CChannel;
class CServerBase;

class CListenCtrl : public CEventHandler
{
public:
	CListenCtrl(CReactor *reactor, CServerBase *server);
	~CListenCtrl() override;

	int HandleInput() override;
	void GetIds(int *readId, int *writeId) override;
	virtual int OnConnected(CChannel *channel) = 0;

	CServerBase *GetServer() const { return m_pServer; }

protected:
	CServerBase *m_pServer;
};

#endif
