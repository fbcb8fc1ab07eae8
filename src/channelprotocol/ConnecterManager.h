// Keeps a session factory's connecters in numbered groups and walks them for a connect
// attempt: groups in ascending order, each group's connecters without a channel in their
// (optionally rotated) order, one blocking connect at a time on the connecter reactor's
// thread, each result handed synchronously to the factory. The walk (Connect, ConnectNext,
// the groups and the channels of the connecters) belongs to the main reactor's thread; the
// connecter thread only runs the connect of the connecter named in its event. Owns its
// connecters.
#ifndef ORVEX_CHANNELPROTOCOL_CONNECTERMANAGER_H
#define ORVEX_CHANNELPROTOCOL_CONNECTERMANAGER_H

#include <map>
#include <vector>

#include "channelprotocol/ConnecterManagerBase.h"

class CChannel;
class CServiceName;
class CSessionConnecter;

// Events between the listeners, the connecter manager and the session factory.
const int EVENT_SESSION_ACCEPTED = 0x41901;      // to the factory, synchronous: a listener's channel
const int EVENT_SESSION_CONNECT_ENDED = 0x41902; // to the factory, synchronous: one connect ended
const int EVENT_SESSION_CONNECT = 0x41903;       // to the manager: connect this connecter
const int EVENT_SESSION_RECONNECT = 0x41904;     // to the factory: connect again later
const int TIMER_SESSION_CONNECT = 100;
// The next attempt after one that reached nothing, and after a lost session.
const int SESSION_RECONNECT_MS = 5000;

class CConnecterManager : public CConnecterManagerBase
{
public:
	CConnecterManager(CReactor *connecterReactor, CEventHandler *factory);
	~CConnecterManager() override;

	// Takes ownership; the group is created when new.
	void AppendConnecter(CSessionConnecter *connecter, unsigned int group);
	void Clear();
	// Rotates every group by rand() modulo its size, toward the end; the order stays.
	void RandomConnecters();
	void PrepareConnecter();
	// Posts the connect of the next candidate and returns its index; -1 when every group
	// is through (the factory is then told to try again later).
	int ConnectNext();
	// Starts an attempt at the first group; the result as ConnectNext's.
	int Connect(bool shuffle);
	// The current candidate takes the channel.
	void OnConnected(CChannel *channel);
	// The channel's session is gone: its connecter forgets it, and the factory is told to
	// connect again later.
	void OnDiscconnected(CChannel *channel);
	// Every connecter holding the channel forgets it, and nothing else happens.
	void CheckChannel(CChannel *channel);
	void CancelConnect() { m_nCurrentIndex = -1; }
	bool IsConnecting() const { return m_nCurrentIndex != -1; }

	// Connecter thread: event 0x41903 only.
	int HandleEvent(int eventId, unsigned int param, void *data) override;

	// A non-blocking connect to the location (or its proxy); the descriptor, or -1. Socket
	// set-up failures stop the process.
	int Try_Connect(CServiceName *name);

private:
	typedef std::vector<CSessionConnecter *> CConnecterList;
	typedef std::map<unsigned int, CConnecterList> CGroupMap;

	// No group left: ends the attempt and has the factory try again later.
	int EndAttempt();

	CGroupMap m_groups;
	CGroupMap::iterator m_currentGroup;
	CConnecterList m_candidates;
	int m_nCurrentIndex;
};

#endif
