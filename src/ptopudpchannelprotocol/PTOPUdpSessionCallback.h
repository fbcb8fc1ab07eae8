// What a datagram session tells its owner (the session factory). Called on the session's
// reactor thread; during OnSessionDisconnected the session is about to be deleted.
#ifndef ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONCALLBACK_H
#define ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSIONCALLBACK_H

class CPTOPUdpSession;

class CPTOPUdpSessionCallback
{
public:
	virtual void OnSessionConnected(CPTOPUdpSession *session) = 0;
	virtual void OnSessionDisconnected(CPTOPUdpSession *session, int reason) = 0;
	virtual void OnSessionWarning(CPTOPUdpSession *session, int event, int param) = 0;

protected:
	~CPTOPUdpSessionCallback() {}
};

#endif
