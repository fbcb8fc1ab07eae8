// What a session tells its owner (a session factory). Called on the session's reactor
// thread; the session stays valid during the call and is deleted later by its own event.
#ifndef ORVEX_CHANNELPROTOCOL_SESSIONCALLBACK_H
#define ORVEX_CHANNELPROTOCOL_SESSIONCALLBACK_H

class CSession;

class CSessionCallback
{
public:
	virtual void OnSessionConnected(CSession *session) = 0;
	// Told exactly once per session, with the reason of its end.
	virtual void OnSessionDisconnected(CSession *session, int reason) = 0;
	// The silence warning 0x2101 with the number of silent seconds.
	virtual void OnSessionWarning(CSession *session, int event, int param) = 0;

protected:
	~CSessionCallback() {}
};

#endif
