// Keeps one "udpp" location connected for the session factory: while it has no channel and
// the factory has room, it opens one every second and hands it over; a lost channel that
// lived a second is opened again at once. Manager thread only; the channel it remembers
// belongs to the session made from it.
#ifndef ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONCONNECTER_H
#define ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONCONNECTER_H

#include "event/EventHandler.h"
#include "network/ServiceName.h"

class CChannel;
class CPTOPUdpSessionFactory;

const int PTOPUDP_CONNECT_TIMER = 0;
const int PTOPUDP_CONNECT_INTERVAL_MS = 1000;

class CPTOPUdpSessionConnecter : public CEventHandler
{
public:
	CPTOPUdpSessionConnecter(CReactor *reactor, CPTOPUdpSessionFactory *factory, const char *location);
	~CPTOPUdpSessionConnecter() override;

	// Re-arms the 1 s timer; with no channel, tries at once. The lost channel, when it is
	// this connecter's (the pointer is only compared, never used), is forgotten and opened
	// again at once if it lived the connect interval, else on the timer: a channel that ends
	// as soon as it opens is then opened once a second, not in a busy loop.
	void CheckChannel(CChannel *lost);
	void OnTimer(int timerId) override;

	CChannel *GetCurrentChannel() const { return m_pChannel; }
	CServiceName *GetLocation() { return &m_location; }

private:
	bool LivedTheInterval() const;

	CPTOPUdpSessionFactory *m_pFactory;
	CServiceName m_location;
	CChannel *m_pChannel;
	// The manager's clock (as its timers read it) in the pass that handed m_pChannel over.
	unsigned int m_nOpenedAt;
};

#endif
