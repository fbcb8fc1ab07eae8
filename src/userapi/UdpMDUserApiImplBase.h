// The UDP side of the market-data library: one peer-to-peer UDP session to the front that
// carries the TCP session, announced with the UDP login (the TCP session id, repeated every
// second until the front answers), whose depth records are merged into the user API's store
// and delivered, with quote-request notices, on this receiver's own reactor thread.
// Threads: the user API calls ReqUdpUserLogin and forceSessionDisconnected on its reactor
// thread (both only post to this reactor); sessions, timer and deliveries run on this
// reactor's thread; the factory's connecter thread opens the channels. Owns its sessions
// and (through Release) its reactor; not the user API object.
#ifndef ORVEX_USERAPI_UDPMDUSERAPIIMPLBASE_H
#define ORVEX_USERAPI_UDPMDUSERAPIIMPLBASE_H

#include <atomic>
#include <string>
#include <vector>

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
// Posted by the user API's thread: send the login now; end the UDP session.
const int EVENT_UDPMD_LOGIN = 0x42010;
const int EVENT_UDPMD_FORCE_DISCONNECT = 0x42011;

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
	// The thread that registers the user API's fronts: a program thread before Init, the
	// user API's reactor thread for a name server's answer. Each distinct location once.
	virtual void RegisterFront(const char *location);
	int GetFrontCount() const { return static_cast<int>(m_fronts.size()); }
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

	// The front location of a TCP front: "udpp" + location from its first ':' into udp
	// (size bytes); false (nothing to register) without ':', a port, or room.
	static bool MakeUdpLocation(const char *location, char *udp, int size);

private:
	void SendLogin();

	CUdpMDPackage m_loginPackage; // this reactor's thread only
	bool m_bLoginAnswered;        // this reactor's thread only
	std::atomic<unsigned int> m_nLoginSessionID;
	CPTOPUdpSession *m_pCurrentSession; // this reactor's thread only; null once lost
	CSelectReactor *m_pUdpReactor;
	std::atomic<CUdpMDUserApiLink *> m_pUserApi;
	std::atomic<bool> m_bInitialized;
	// The locations given to the factory, by the thread that registers them.
	std::vector<std::string> m_fronts;
};

#endif
