// A session whose channel protocol carries the XMP layer (heartbeats, time-outs, framing).
// Reactor thread only; SetHeartbeatTimeout right after construction, before RegisterIO.
// Owns its XMP layer; upper layers attach to GetXMPProtocol.
#ifndef ORVEX_XMPPROTOCOL_XMPSESSION_H
#define ORVEX_XMPPROTOCOL_XMPSESSION_H

#include "channelprotocol/Session.h"

class CXMPProtocol;

const int XMP_SESSION_RECV_SIZE = 4358;

class CXMPSession : public CSession
{
public:
	CXMPSession(CReactor *reactor, CChannel *channel);
	~CXMPSession() override;

	// 0x2001, 0x2002 and 0x2003 end the session with that reason.
	int HandleEvent(int eventId, unsigned int param, void *data) override;

	int SetHeartbeatTimeout(unsigned int timeout);
	void SetHeartbeatMode(bool on);
	CXMPProtocol *GetXMPProtocol() const { return m_pXMPProtocol; }

protected:
	CXMPProtocol *m_pXMPProtocol;
};

#endif
