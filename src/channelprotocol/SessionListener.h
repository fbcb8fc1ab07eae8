// Serves one listening location of a session factory on its main reactor: every accepted
// channel goes to the factory at once, with the listener's mark. Main reactor thread only;
// owns its server (through the listen control), not the factory.
#ifndef ORVEX_CHANNELPROTOCOL_SESSIONLISTENER_H
#define ORVEX_CHANNELPROTOCOL_SESSIONLISTENER_H

#include "network/ListenCtrl.h"

class CSessionListener : public CListenCtrl
{
public:
	CSessionListener(CReactor *reactor, CEventHandler *factory, CServerBase *server, unsigned int mark);
	~CSessionListener() override;

	// The factory takes the channel, or closes and deletes it.
	int OnConnected(CChannel *channel) override;

private:
	CEventHandler *m_pFactory;
	unsigned int m_nMark;
};

#endif
