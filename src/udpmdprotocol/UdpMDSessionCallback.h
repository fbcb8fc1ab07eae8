// Receives every market-data record of a UDP session, on the session's reactor thread. The
// record is valid only during the call: the package is reused for the next datagram. The
// layers below are still on the stack: the handler must not disconnect the session.
#ifndef ORVEX_UDPMDPROTOCOL_UDPMDSESSIONCALLBACK_H
#define ORVEX_UDPMDPROTOCOL_UDPMDSESSIONCALLBACK_H

class CUdpMDPackage;
class CUdpMDSession;

class CUdpMDSessionCallback
{
public:
	virtual int HandlePackage(CUdpMDPackage *record, CUdpMDSession *session) = 0;

protected:
	~CUdpMDSessionCallback() {}
};

#endif
