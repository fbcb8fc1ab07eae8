// The API session factory with a name-server phase: before the first front connection, and
// again after every third failed attempt or lost session, it asks one of the registered
// name servers for the fronts to use and replaces the registered fronts by its answer.
// Threads as for the API session factory: RegisterNameServer and RegisterNsvcUserInfo on
// a program thread before Start, everything else on the main reactor's thread. Owns the
// name-server connecters; the name-server session deletes itself.
#ifndef ORVEX_NSPROTOCOL_NSSESSIONFACTORY_H
#define ORVEX_NSPROTOCOL_NSSESSIONFACTORY_H

#include "channelprotocol/APISessionFactory.h"
#include "nsprotocol/NsReplyReader.h"
#include "nsprotocol/NsSessionCallback.h"

class CServiceName;

const int TIMER_NS_REPLY = 102;
const int NS_REPLY_TIMEOUT_MS = 3000;
const int NS_USER_INFO_SIZE = 64;

class CNsSessionFactory : public CAPISessionFactory, public CNsSessionCallback
{
public:
	CNsSessionFactory(CReactor *reactor, int maxSession);
	~CNsSessionFactory() override;

	void OnTimer(int timerId) override;
	int HandleEvent(int eventId, unsigned int param, void *data) override;

	// Null once registered. For a location that cannot be connected (it does not parse,
	// names no port, or no transport here carries its scheme), why not, with nothing
	// registered: it would keep the factory asking it, and the fronts unused, for ever.
	const char *RegisterNameServer(const char *location);
	// The request sent to the name server; at most 64 bytes (a longer one is refused).
	virtual void RegisterNsvcUserInfo(const char *data, int length);
	// Registers one front of a reply (the user API: RegisterConnecter and its own
	// bookkeeping).
	virtual void RegisterFront(const char *location) = 0;
	int HandlePackage(CNsPackage *package, CNsSession *session) override;
	void OnNsSessionDisconnected(int reason) override;

	bool IsNameServerPhase() const { return m_bNsPhase; }
	int GetFailureCount() const { return m_nFailureCount; }

protected:
	void InterruptConnecters() override;

private:
	void AskNameServer();
	void EndNameServerExchange();

	CAPIConnecterManager *m_pNsManager;
	CNsSession *m_pNsSession;    // null when none; not owned
	CChannel *m_pNsChannel;      // only compared, never used
	bool m_bHasNameServers;
	bool m_bNsPhase;
	bool m_bNsConnecting;        // a name-server attempt is queued or running
	int m_nFailureCount;
	CNsReplyReader m_reader;
	char m_userInfo[NS_USER_INFO_SIZE];
	int m_nUserInfoLength;
};

#endif
