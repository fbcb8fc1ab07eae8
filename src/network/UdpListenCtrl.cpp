/*
 * Takes the server's channel with Accept(0) at construction and passes that same channel to
 * OnConnected on every input event.
 */
#include "network/UdpListenCtrl.h"

#include "network/Channel.h"
#include "network/ServerBase.h"

CUdpListenCtrl::CUdpListenCtrl(CReactor *reactor, CServerBase *server)
	: CEventHandler(reactor), m_pServer(server), m_pChannel(server->Accept(0))
{
}

CUdpListenCtrl::~CUdpListenCtrl()
{
	delete m_pChannel;
	delete m_pServer;
}

int CUdpListenCtrl::HandleInput()
{
	return OnConnected(m_pChannel);
}

// With no channel the read id is 0, so nothing is watched for input.
void CUdpListenCtrl::GetIds(int *readId, int *writeId)
{
	*readId = m_pChannel != nullptr ? m_pChannel->GetId() : 0;
	*writeId = 0;
}
