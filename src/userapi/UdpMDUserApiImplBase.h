// The UDP side of the market-data library: one peer-to-peer UDP session to the front that
// carries the TCP session, announced with the UDP login (the TCP session id, sent as soon as
// both the session and the id are there, repeated every second until the front answers),
// whose depth records are merged into the user API's store and delivered, with
// quote-request notices, on this receiver's own reactor thread.
// Threads: the user API calls RegisterFront, ReqUdpUserLogin and forceSessionDisconnected on
// its reactor thread (all only post to this reactor); sessions, timer and deliveries run on
// this reactor's thread; the factory's connecter thread opens the channels. Owns its
// sessions and (through Release) its reactor; not the user API object.
#ifndef ORVEX_USERAPI_UDPMDUSERAPIIMPLBASE_H
#define ORVEX_USERAPI_UDPMDUSERAPIIMPLBASE_H

#include <atomic>
#include <string>

#include "event/Mutex.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionFactory.h"
#include "udpmdprotocol/UdpMDPackage.h"
#include "udpmdprotocol/UdpMDSessionCallback.h"

class CSelectReactor;
class COrvexTopicDepthMarketDataStorage;
class CUdpMDUserApiLink;
struct CFTDDepthMarketDataField;

// The login repetition timer and its period; it runs only while the login is unanswered.
const int TIMER_UDPMD_LOGIN = 1028;
const int UDPMD_LOGIN_INTERVAL_MS = 1000;
// Reason given to the UDP session that the TCP session's loss ends.
const int UDPMD_FORCED_DISCONNECT = 0x1006;
// Posted by the user API's thread: send the login now; end the UDP session; aim at the
// front given last.
const int EVENT_UDPMD_LOGIN = 0x42010;
const int EVENT_UDPMD_FORCE_DISCONNECT = 0x42011;
const int EVENT_UDPMD_FRONT = 0x42012;

class CUdpMDUserApiImplBase : public CPTOPUdpSessionFactory, public CUdpMDSessionCallback
{
public:
	// reactor is this receiver's own, not yet started; Release deletes it.
	explicit CUdpMDUserApiImplBase(CSelectReactor *reactor);
	~CUdpMDUserApiImplBase() override;

	void OnTimer(int timerId) override;
	int HandleEvent(int eventId, unsigned int param, void *data) override;
	CPTOPUdpSession *CreateSession(CChannel *channel, bool fromListener) override;
	void OnSessionConnected(CPTOPUdpSession *session) override;
	void OnSessionDisconnected(CPTOPUdpSession *session, int reason) override;

	// Program thread (through the user API); Init also on the user API's reactor thread,
	// for a receiver made from a name server's answer.
	virtual void Init();
	virtual int Join();
	virtual void Release();
	virtual void RegFtdcTcpUserApiImpl(CUdpMDUserApiLink *userApi);
	// The one front the UDP session goes to, in place of the one before: a session with
	// another front ends, and the next opens towards this one (any thread).
	virtual void RegisterFront(const char *location);
	// The front given last; empty before the first (any thread).
	std::string GetFront();
	// User API reactor thread.
	virtual void ReqUdpUserLogin(unsigned int sessionId);
	virtual void forceSessionDisconnected();
	// This reactor's thread.
	int HandlePackage(CUdpMDPackage *record, CUdpMDSession *session) override;
	virtual void OnIntlRtnDepthMarketData(CUdpMDPackage *record, unsigned short series);
	virtual void OnIntlRtnForQuoteRsp(CUdpMDPackage *record);

	// Merges a received depth record with the store (store lock held by the caller) and
	// turns it into the record to deliver: the first record of an instrument is stored
	// (values near zero as 0) and delivered as received; a later one takes the stored
	// trading day, levels 2 to 5 and missing exchange ids and reference prices, and only
	// its set reference prices are written back.
	static void MergeDepthRecord(COrvexTopicDepthMarketDataStorage &store, CFTDDepthMarketDataField *record);

	// The front location of a TCP front, "udpp://host:port" from its own host and port (a
	// proxy in the location is not on the UDP path), into udp (size bytes); false (nothing
	// to register) without a host, a port, or room.
	static bool MakeUdpLocation(const char *location, char *udp, int size);

private:
	void SendLogin();
	// The login, while it is unanswered and there is a session with the front aimed at.
	void SendPendingLogin();
	// Replaces the connecters when the front given last is not the one aimed at, ending the
	// session with the old one.
	void AimAtFront();
	// False while a front given has not yet been aimed at: the session of the moment may
	// still be with the front before, which does not know the TCP session.
	bool IsAimedAtFront();

	CUdpMDPackage m_loginPackage; // this reactor's thread only
	bool m_bLoginAnswered;        // this reactor's thread only
	std::atomic<unsigned int> m_nLoginSessionID;
	CPTOPUdpSession *m_pCurrentSession; // this reactor's thread only; null once lost
	CSelectReactor *m_pUdpReactor;
	std::atomic<CUdpMDUserApiLink *> m_pUserApi;
	std::atomic<bool> m_bInitialized;
	// The front given last, guarded by m_frontLock.
	CSpinMutex m_frontLock;
	std::string m_front;
	// The front the connecters aim at; this reactor's thread only.
	std::string m_aimedFront;
};

#endif
