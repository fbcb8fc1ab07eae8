// One location in a session factory's connect groups, with the mark handed to every session
// it produces and the channel of its live session. Owned by the connecter manager. Connect
// runs on the connecter thread and only reads the location; the channel is set, read and
// cleared on the main reactor's thread. The channel is not owned (its session owns it).
#ifndef ORVEX_CHANNELPROTOCOL_SESSIONCONNECTER_H
#define ORVEX_CHANNELPROTOCOL_SESSIONCONNECTER_H

#include "network/ServiceName.h"

class CChannel;

class CSessionConnecter
{
public:
	CSessionConnecter(const char *location, unsigned int mark);
	~CSessionConnecter();
	CSessionConnecter(const CSessionConnecter &) = delete;
	CSessionConnecter &operator=(const CSessionConnecter &) = delete;

	CChannel *GetChannel() const { return m_pChannel; }
	CServiceName *GetServiceName() { return &m_name; }
	unsigned int GetMark() const { return m_nMark; }
	// Forgets the channel when it is this one (the pointer is only compared).
	void CheckChannel(CChannel *channel);
	void OnConnected(CChannel *channel) { m_pChannel = channel; }
	// A complete, blocking connect by the location's client, handshakes included; reports
	// how it ended to the event monitor. The new channel belongs to the caller; null on
	// failure. Connecter thread.
	CChannel *Connect();

private:
	CServiceName m_name;
	unsigned int m_nMark;
	CChannel *m_pChannel;
};

#endif
