// The internal user API object behind both libraries, less its request packers and its
// response dispatcher (the generated COrvexFtdcUserApiImpl adds those): lifecycle and
// registration, the front session with the API handshake, authentication and login, the
// request paths, the incoming flows with their counter files, and the depth market-data
// store. Program threads call the interface operations; sessions, timers and every
// callback run on the API reactor thread. Owns its counter flows, subscribers, request
// queues, store and (through Release) the API reactor; not the callback object.
//
// Locks: the API lock guards the request package, the login record, the request queues,
// the current session, the session key, the trading day and the making of a topic's
// subscriber. A subscriber's or queue's lock may be taken inside it; the store lock never
// is (market-data callbacks run under the store lock and may issue requests, which take
// the API lock). The API lock, the queues' locks and the store lock let a waiter sleep, and
// a request queued under the API lock wakes the API thread only once the lock is released.
#ifndef ORVEX_USERAPI_ORVEXFTDCUSERAPIIMPLBASE_H
#define ORVEX_USERAPI_ORVEXFTDCUSERAPIIMPLBASE_H

#include <string.h>

#include <array>
#include <atomic>
#include <deque>
#include <string>

#include "OrvexFtdcUserApi.h"
#include "event/Mutex.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "ftdcprotocol/FTDCSessionCallback.h"
#include "ftddata/FtdCodec.h"
#include "ftddata/FtdData.h"
#include "nsprotocol/NsSessionFactory.h"
#include "userapi/OrvexTopicDepthMarketDataStorage.h"
#include "userapi/UdpMDUserApiLink.h"

class CFTDCSession;
class CMulticastMDUserApiImplBase;
class CUdpMDUserApiImplBase;
class CSelectReactor;
class COrvexFtdcUserDialogFlow;
class COrvexFtdcUserSubscriber;
class COrvexMarketDataFlowManager;
class COrvexUserFlow;

// Version byte of every request the API prepares.
const unsigned char USER_API_PACKAGE_VERSION = 12;
// The silence warning of a front session (parameter: silent seconds).
const int USER_API_WARNING_SILENCE = 0x2101;

// Request-path results.
const int USER_API_NO_SESSION = -1;
// A request whose record pointer is null: nothing is sent.
const int USER_API_NO_RECORD = -1;

// The longest front or name-server location registered, and the longest location of the
// UDP peer a front names; a longer one is ignored with a printed line.
const size_t USER_API_MAX_LOCATION = 1023;
const size_t USER_API_MAX_UDP_LOCATION = 63;
const int USER_API_QUEUE_FULL = -7;
const int USER_API_INVALID_SYSTEM_INFO = -5;

// The terminal information as SubmitUserSystemInfo and RegisterUserSystemInfo accept it: 0, or
// -1 when a text member holds '@' or the length or the port is out of range.
int CheckUserSystemInfo(const COrvexFtdcUserSystemInfoField *info);

class COrvexFtdcUserApiImplBase : public COrvexFtdcUserApi, public CNsSessionFactory, public CFTDCSessionCallback,
				  public CUdpMDUserApiLink
{
public:
	// Opens the "DialogRsp" and "QueryRsp" counter files afresh and "TradingDay" as it is,
	// under the prefix; reactor is the API reactor, not yet started (deleted by Release).
	COrvexFtdcUserApiImplBase(const char *pszFlowPath, CSelectReactor *reactor, bool bIsUsingUdp, bool bIsMulticast);
	~COrvexFtdcUserApiImplBase() override;

	// Lifecycle and registration (program threads; registration before Init).
	// Release is refused, with a printed line, on a thread that calls the program.
	void Release() override;
	void Init() override;
	int Join() override;
	// Any thread: the current trading day. The text never changes (a new day comes as a new
	// text) and stays valid until Release.
	const char *GetTradingDay() override;
	// The program's locations: one that cannot be connected (malformed, without a port, of a
	// scheme no transport here carries) is ignored with a printed line naming it.
	void RegisterFront(char *pszFrontAddress) override;
	void RegisterNameServer(char *pszNsAddress) override;
	void RegisterNsvcUserInfo(COrvexFtdcNsvcUserInfoField *pNsvcUserInfo) override;
	using CNsSessionFactory::RegisterNsvcUserInfo;
	void RegisterSpi(COrvexFtdcUserSpi *pSpi) override;

	// Market data, sent at once on the session (any thread).
	int SubscribeMarketData(char **ppInstrumentID, int nCount) override;
	int UnSubscribeMarketData(char **ppInstrumentID, int nCount) override;
	int SubscribeForQuoteRsp(char **ppInstrumentID, int nCount) override;
	int UnSubscribeForQuoteRsp(char **ppInstrumentID, int nCount) override;
	int SubscribeMarketDataByExchange(COrvexFtdcExchangeField *pExchange, int nCount) override;
	int UnSubscribeMarketDataByExchange(COrvexFtdcExchangeField *pExchange, int nCount) override;
	// Any thread, at any time; a call after a login takes effect at the next login.
	void SubscribePrivateTopic(ORVEX_TE_RESUME_TYPE nResumeType) override;
	void SubscribePublicTopic(ORVEX_TE_RESUME_TYPE nResumeType) override;

	// Authentication, login and password (any thread).
	int SubmitUserSystemInfo(COrvexFtdcUserSystemInfoField *pUserSystemInfo) override;
	int ReqAuthenticate(COrvexFtdcReqAuthenticateField *pReqAuthenticate, int nRequestID) override;
	int ReqUserLogin(COrvexFtdcReqUserLoginField *pReqUserLogin, int nRequestID) override;
	int ReqUserPasswordUpdate(COrvexFtdcUserPasswordUpdateField *pUserPasswordUpdate, int nRequestID) override;

	// Dispatcher targets (API reactor thread).
	virtual void OnRspAuthenticate(CFTDCPackage *package, unsigned short series);
	virtual void OnRspUserPasswordUpdate(CFTDCPackage *package, unsigned short series);
	// Every accepted package of a subscribed series, and the others after HandlePackage.
	virtual void HandleResponse(CFTDCPackage *package, unsigned short series) = 0;
	// Packages of series without a subscriber (the direct answers among them).
	int HandlePackage(CFTDCPackage *package, CFTDCSession *session) override;
	using CNsSessionFactory::HandlePackage;
	virtual void OnRspUserLogin(CFTDCPackage *package, unsigned short series);

	// Session factory side (API reactor thread).
	CSession *CreateSession(CChannel *channel, bool isListener) override;
	void OnSessionConnected(CSession *session) override;
	void OnSessionDisconnected(CSession *session, int reason) override;
	void OnSessionWarning(CSession *session, int event, int param) override;
	// The hardware address of the interface carrying the session, "%02X:..." into mac
	// (18 bytes at least): 0 found (or unreadable), -1 not found. Under the API lock.
	virtual int GetEthernetMAC(char *mac);

	// Registers one front (also a name server's answer); an empty or over-long one is
	// ignored with a printed line, as is one whose UDP peer's location would not fit.
	void RegisterFront(const char *location) override;

	void OnIntlRtnDissemination(CFTDCPackage *package, unsigned short series);
	// Merges a partial update into the store and delivers the stored record.
	void OnIntlRtnDepthMarketData(CFTDCPackage *package, unsigned short series);
	// Refreshes the store from a whole record (the caller then delivers the record itself).
	void OnRtnDepthMarketData(CFTDDepthMarketDataField *record, unsigned short series);

	// Tells the front that the multicast channel has received data (the multicast
	// market-data receiver's thread): 0, or -1 without a session.
	int NotifyMulticastChannelReady(CFTDMulticastGroupInfoField *group) override;
	// The store and its lock, for market-data receivers on threads of their own: they take
	// the lock themselves and never the API lock while holding it.
	CSpinMutex &GetStoreLock() override { return m_StoreLock; }
	COrvexTopicDepthMarketDataStorage &GetDepthStore() override { return m_depthStore; }

	// The UDP and the multicast market-data receiver, or null. Made by the first front
	// registered, which may come from a name server's answer on the API reactor thread while
	// program threads use them (any thread).
	CUdpMDUserApiImplBase *GetUdpMDUserApi() const
	{
		return m_pUdpMDUserApi.load(std::memory_order_acquire);
	}
	CMulticastMDUserApiImplBase *GetMulticastMDUserApi() const
	{
		return m_pMulticastMDUserApi.load(std::memory_order_acquire);
	}
	// The series' subscriber, or null (any thread; once made, a subscriber lives as long as
	// the object).
	COrvexFtdcUserSubscriber *GetSubscriber(unsigned short series);
	// Whether the calling thread is one on which this object calls the program: the API
	// thread or a market-data receiver's (any thread).
	bool IsCallbackThread() const;
	// Release of a facade's internal object (any thread): true when api is gone (or null), and
	// the facade may go too; false when api, an object of this library, refused on a thread
	// on which it calls the program, which goes on calling the facade as well.
	static bool ReleaseFromFacade(COrvexFtdcUserApi *api);
	// The callback object, read before every callback.
	COrvexFtdcUserSpi *GetSpi() const override { return m_pSpi.load(std::memory_order_acquire); }

protected:
	// Starts the request package afresh (API lock held).
	void PrepareRequest(uint32_t tid, int requestId);
	// Appends the record as one field, converted from a private copy; false, and nothing
	// appended, when the package has no room (API lock held).
	template <class TRecord>
	bool AddRequestField(const CFieldDescribe &describe, const TRecord *record);
	// With the API lock held and the request package prepared: 0, -1, -2, -3 or -7.
	// A package queued wakes the API thread when the guard releases the lock.
	int RequestDirectly();
	int RequestToDialogFlow();
	int RequestToQueryFlow();

	// Holds the API lock for its scope. Releasing it, it wakes the API thread when a queue
	// took a package meanwhile: the wake-up's write is a system call, and a holder that
	// loses its core there would keep every other caller waiting.
	class CApiLockGuard
	{
	public:
		explicit CApiLockGuard(COrvexFtdcUserApiImplBase &api) : m_api(api) { m_api.m_ApiLock.Lock(); }
		~CApiLockGuard();
		CApiLockGuard(const CApiLockGuard &) = delete;
		CApiLockGuard &operator=(const CApiLockGuard &) = delete;

	private:
		COrvexFtdcUserApiImplBase &m_api;
	};

	// The one request package (4000 bytes of body behind 1000 of reserve) and its lock.
	CFTDCPackage m_reqPackage;
	CSpinMutex m_ApiLock;

	// The first response information of the package, wherever it stands, or null.
	static COrvexFtdcRspInfoField *FindRspInfo(CFTDCPackage *package, COrvexFtdcRspInfoField *storage);

private:
	int ReqApiHandshake();
	void OnRspApiHandshake(CFTDCPackage *package);
	int ReqVerifyApiKey(CFTDReqVerifyApiKeyField *verify);
	void OnRspVerifyApiKey(CFTDCPackage *package);
	void OnNewTradingDay(CFTDCPackage *package);
	// Makes day (8 digits at most) the current trading day (API lock held, or construction).
	void SetTradingDay(const char *day);
	// Registers with the session the subscribers of the series in the mask (bit n for
	// series n), or of the series the last login asked the front to resume (API thread).
	void RegisterSubscribers(CFTDCSession *session, unsigned int series);
	void RegisterLoginSubscribers(CFTDCSession *session);
	int SendInstruments(uint32_t tid, char **ids, int count);
	int SendExchanges(uint32_t tid, COrvexFtdcExchangeField *exchanges, int count);
	void SubscribeTopic(unsigned short series, const char *name, int resumeType);
	// False, with its printed line, for a front whose UDP peer's location would be too long.
	bool FitsUdpLocation(const char *location) const;
	// Stops and frees the UDP and multicast receivers (program thread, API thread joined).
	void ReleaseMarketDataReceivers();
	// Sends the UDP market data to the front of the session that has just become current.
	void AimUdpAtFront(CSession *session);
	// Copies the first 16 session-key bytes (API lock held).
	void CopyAesKey(unsigned char key[16]);

	std::atomic<COrvexFtdcUserSpi *> m_pSpi;
	static const unsigned short SERIES_COUNT = 4;
	// Series n at n - 1; a slot is set once, under the API lock, and read by any thread.
	std::atomic<COrvexFtdcUserSubscriber *> m_subscribers[SERIES_COUNT];
	// Under the API lock: the series the last login asked the front to resume (bit n).
	unsigned int m_nLoginSeries = 0;
	bool m_bIsUsingUdp;
	bool m_bIsMulticast;
	CSelectReactor *m_pApiReactor;
	// Made by the first RegisterFront when a market-data switch is on (on the API reactor
	// thread when a name server's answer names the first front); each runs its own reactor
	// thread; each is published whole (release) to the threads that read it (acquire).
	std::atomic<CUdpMDUserApiImplBase *> m_pUdpMDUserApi;
	std::atomic<CMulticastMDUserApiImplBase *> m_pMulticastMDUserApi;
	// Under the API lock: the request queues and the session of the moment.
	COrvexFtdcUserDialogFlow *m_pDialogFlow;
	COrvexFtdcUserDialogFlow *m_pQueryFlow;
	CFTDCSession *m_pCurrentSession;
	unsigned int m_nCurrentSessionID;
	COrvexUserFlow *m_pDialogRspFlow;
	COrvexUserFlow *m_pQueryRspFlow;
	COrvexUserFlow *m_pPrivateFlow;
	COrvexUserFlow *m_pPublicFlow;
	COrvexUserFlow *m_pTradingDayFlow;
	// Under the API lock: one text per trading day seen, never changed nor freed before the
	// object goes, so that a text handed out by GetTradingDay stays one whole date.
	std::deque<std::array<char, 9>> m_tradingDays;
	// The current one of them, for any thread.
	std::atomic<const char *> m_pTradingDay;
	COrvexMarketDataFlowManager *m_pTopicFlowManager;
	std::string m_flowPath;
	CSpinMutex m_StoreLock;
	COrvexTopicDepthMarketDataStorage m_depthStore;
	// Under the API lock.
	char m_szAuthCode[17];
	CFTDReqUserLoginField m_loginRecord;
	// A queue took a package since the API lock was taken.
	bool m_bWakeApiThread = false;
	int m_nSessionKeyLength;
	unsigned char m_sessionKey[32];
	// Handshake state of the current session (API lock): the key verification was sent,
	// the front verified the key.
	bool m_bKeySent;
	bool m_bKeyVerified;
	std::string m_cryptoKeyVersion;
	std::atomic<bool> m_bInitialized;
	// Who joins the API thread: nobody yet, a Join under way, or done.
	std::atomic<int> m_nJoinState;
};

template <class TRecord>
bool COrvexFtdcUserApiImplBase::AddRequestField(const CFieldDescribe &describe, const TRecord *record)
{
	// A package just prepared has room for two records of any type (a transfer sends two),
	// so only the subscription lists meet a full package.
	static_assert(2 * (4 + sizeof(TRecord)) < FTDC_PACKAGE_MAX_SIZE, "request record too large");
	char *body = m_reqPackage.AllocField(describe.m_FieldID, static_cast<uint16_t>(describe.m_nStreamSize));
	if (body == nullptr)
		return false;
	// The caller may change its record meanwhile. The copy may hold a password: it does not
	// stay on the stack.
	TRecord copy;
	memcpy(&copy, record, sizeof(copy));
	FTDStructToStream(copy, body);
	explicit_bzero(&copy, sizeof(copy));
	return true;
}

#endif
