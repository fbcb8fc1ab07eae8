// What a name-server session tells its owner (the name-server factory), on the session's
// reactor thread; the session stays valid during the call.
#ifndef ORVEX_NSPROTOCOL_NSSESSIONCALLBACK_H
#define ORVEX_NSPROTOCOL_NSSESSIONCALLBACK_H

class CNsPackage;
class CNsSession;

class CNsSessionCallback
{
public:
	// The session ends; told once, before it closes.
	virtual void OnNsSessionDisconnected(int reason) = 0;
	// One received piece of the reply; 0 when it is consumed.
	virtual int HandlePackage(CNsPackage *package, CNsSession *session) = 0;

protected:
	~CNsSessionCallback() {}
};

#endif
