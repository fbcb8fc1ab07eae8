// Receives every FTDC package of a series that no subscriber takes (series 0, the direct
// answers, among them). The program implements it; called on the session's reactor thread,
// with a package valid only during the call.
#ifndef ORVEX_FTDCPROTOCOL_FTDCSESSIONCALLBACK_H
#define ORVEX_FTDCPROTOCOL_FTDCSESSIONCALLBACK_H

class CFTDCPackage;
class CFTDCSession;

class CFTDCSessionCallback
{
public:
	// 0: consumed. A negative result would leave the frame to come again, so never use one.
	virtual int HandlePackage(CFTDCPackage *package, CFTDCSession *session) = 0;

protected:
	~CFTDCSessionCallback() {}
};

#endif
