/*
 * Hands each channel its listen control accepts to the session factory as an accepted-session
 * event that carries this listener's mark.
 */
#include "channelprotocol/SessionListener.h"

#include "channelprotocol/ConnecterManager.h"

CSessionListener::CSessionListener(CReactor *reactor, CEventHandler *factory, CServerBase *server,
                                   unsigned int mark)
	: CListenCtrl(reactor, server), m_pFactory(factory), m_nMark(mark)
{
}

CSessionListener::~CSessionListener()
{
}

int CSessionListener::OnConnected(CChannel *channel)
{
	m_pFactory->SendEvent(EVENT_SESSION_ACCEPTED, m_nMark, channel);
	return 0;
}
