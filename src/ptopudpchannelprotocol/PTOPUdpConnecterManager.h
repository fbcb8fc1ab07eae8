// The thread that opens datagram channels for the session factory: a reactor serving the
// connecters' timers and the listeners, and the factory's events 0x41907 to 0x4190A.
// Owns its connecters and listeners; built, stopped and deleted by the factory.
#ifndef ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPCONNECTERMANAGER_H
#define ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPCONNECTERMANAGER_H

#include <vector>

#include "event/SelectReactor.h"

class CChannel;
class CPTOPUdpSessionConnecter;
class CPTOPUdpSessionFactory;
class CPTOPUdpSessionListener;

class CPTOPUdpConnecterManager : public CSelectReactor
{
public:
	explicit CPTOPUdpConnecterManager(CPTOPUdpSessionFactory *factory);
	// Deletes every connecter, then every listener, including those whose event never ran.
	~CPTOPUdpConnecterManager() override;

	int HandleEvent(int eventId, unsigned int param, void *data) override;

	// Queues an event for this manager; on failure (the queue is full) the caller keeps
	// the data. Any thread.
	bool Post(int eventId, void *data);

	CPTOPUdpSessionFactory *GetFactory() const { return m_pFactory; }

private:
	// Takes a posted connecter up, in place of all others when replace is set.
	void TakeConnecter(CPTOPUdpSessionConnecter *connecter, bool replace);
	void CheckConnecters(CChannel *lost);

	CPTOPUdpSessionFactory *m_pFactory;
	std::vector<CPTOPUdpSessionConnecter *> m_connecters;
	std::vector<CPTOPUdpSessionListener *> m_listeners;
	// Connecters and listeners posted but not yet taken by the loop, so that none is lost
	// when the manager is deleted before its thread ran. Guarded by m_pendingLock (a mutex:
	// an add allocates).
	CSpinMutex m_pendingLock;
	std::vector<CPTOPUdpSessionConnecter *> m_pendingConnecters;
	std::vector<CPTOPUdpSessionListener *> m_pendingListeners;
};

#endif
