// Runs connect attempts for a list of locations on the connecter reactor's thread: starts
// non-blocking connects to every location without a channel, waits for them together,
// runs the handshake on the winner and hands each new channel synchronously to the
// factory on the main reactor thread. Owns its connecters. The list is changed on the
// main thread only while no attempt runs (before Start, or while the connecter thread
// waits in a hand-over or is idle).
#ifndef ORVEX_NETWORK_APICONNECTERMANAGER_H
#define ORVEX_NETWORK_APICONNECTERMANAGER_H

#include <vector>

#include "channelprotocol/ConnecterManagerBase.h"

class CAPISessionConnecter;
class CChannel;
class CServiceName;

// Events between the connecter manager and its factory, and the factory's connect timer.
const int EVENT_API_CONNECT = 0x2001;       // to the manager: one attempt for n channels
const int EVENT_API_CONNECT_FAILED = 0x2002; // to the factory: what next (parameters below)
const int EVENT_API_NEW_CHANNEL = 0x2003;   // to the factory, synchronous: build a session
const int TIMER_API_CONNECT = 100;

// Parameters of EVENT_API_CONNECT_FAILED.
const unsigned int API_RETRY_LATER = 0;    // an attempt reached fewer than wanted: again in 5 s
const unsigned int API_CONNECT_NOW = 1;    // a session or channel was lost: connect now
const unsigned int API_SESSION_FAILED = 2; // a session ended before it was ready: again in 5 s

// Results of the factory for EVENT_API_NEW_CHANNEL.
const int API_CHANNEL_TAKEN = 0;
const int API_CHANNEL_DROPPED = -1; // no session was built; the channel is gone
const int API_CHANNEL_ENOUGH = -2;  // the sessions wanted exist; the channel is gone

class CAPIConnecterManager : public CConnecterManagerBase
{
public:
	CAPIConnecterManager(CReactor *connecterReactor, CEventHandler *factory);
	~CAPIConnecterManager() override;

	void AppendConnecter(CAPISessionConnecter *connecter);
	void Clear_Connecters();
	CServiceName *GetConnectedServiceName();
	// The location whose connecter made the channel, or null (main thread).
	CServiceName *GetServiceName(CChannel *channel);
	int GetConnecterCount() const { return static_cast<int>(m_connecters.size()); }

	// Posts one attempt for n channels; false when the event could not be queued.
	bool Connect(int n);
	// Main thread: the channel's session is gone; its front may be connected again. next
	// is the parameter of the event to the factory (API_CONNECT_NOW, API_SESSION_FAILED).
	// False when the event could not be queued.
	bool OnDisconnect(CChannel *channel, unsigned int next);

	int Try_Connect(CServiceName *name);
	bool Connect_Server(unsigned int n);
	bool Connect_Server(unsigned int &n, bool proxy);

	int HandleEvent(int eventId, unsigned int param, void *data) override;

private:
	std::vector<CAPISessionConnecter *> m_connecters;
};

#endif
