// The short exchange with a name server: the request goes out as raw bytes and every
// received piece goes to the callback. Reactor thread only; built by the name-server
// factory, which never deletes it (it deletes itself after Disconnect, like any session).
#ifndef ORVEX_NSPROTOCOL_NSSESSION_H
#define ORVEX_NSPROTOCOL_NSSESSION_H

#include <memory>

#include "channelprotocol/Protocol.h"
#include "channelprotocol/Session.h"

class CNsPackage;
class CNsProtocol;
class CNsSessionCallback;

const int NS_SESSION_RECV_SIZE = 4096;

class CNsSession : public CSession, public CProtocolCallback
{
public:
	CNsSession(CReactor *reactor, CChannel *channel);
	~CNsSession() override;

	void RegisterHandler(CNsSessionCallback *callback) { m_pNsCallback = callback; }
	int HandlePackage(CPackage *package, CProtocol *from) override;
	// Sends the package's bytes as they are.
	int Send(CNsPackage *package);
	// Tells the callback first (once), then closes.
	void Disconnect(int reason) override;

	CNsProtocol *GetNsProtocol() const { return m_pNsProtocol.get(); }

private:
	// Goes before the channel protocol below it, which goes with the base class.
	std::unique_ptr<CNsProtocol> m_pNsProtocol;
	CNsSessionCallback *m_pNsCallback;
};

#endif
