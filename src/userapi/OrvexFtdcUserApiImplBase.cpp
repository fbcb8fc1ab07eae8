#include "userapi/OrvexFtdcUserApiImplBase.h"

#include <arpa/inet.h>
#include <net/if.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "datastruct/Date.h"
#include "datastruct/FieldIterator.h"
#include "event/SelectReactor.h"
#include "event/WakeUp.h"
#include "ftddata/FtdCodec.h"
#include "ftddata/FtdPackageDefines.h"
#include "ftdcprotocol/FTDCSession.h"
#include "network/Channel.h"
#include "network/ServiceName.h"
#include "security/ApiCrypto.h"
#include "security/KAES.h"
#include "userapi/MulticastMDUserApiImplBase.h"
#include "userapi/OrvexFtdcUserDialogFlow.h"
#include "userapi/OrvexFtdcUserSubscriber.h"
#include "userapi/OrvexMarketDataFlowManager.h"
#include "userapi/OrvexUserFlow.h"
#include "userapi/TextWords.h"
#include "userapi/UdpMDUserApiImplBase.h"

static const unsigned short SERIES_DIALOG = 1;
static const unsigned short SERIES_PRIVATE = 2;
static const unsigned short SERIES_PUBLIC = 3;
static const unsigned short SERIES_QUERY = 4;
static const unsigned int ALL_SERIES = ~0u;
static const int REQUEST_RESERVE = 1000;
static const unsigned int HEARTBEAT_TIMEOUT_SECONDS = 120;
static const int SYSTEM_INFO_REQUEST_ID = 1000;
static const int MAX_HANDSHAKE_DATA = 128;
static const int JOIN_NONE = 0;
static const int JOIN_RUNNING = 1;
static const int JOIN_DONE = 2;

static_assert(sizeof(COrvexFtdcReqUserLoginField) == sizeof(CFTDReqUserLoginField), "login record layouts differ");
static_assert(sizeof(COrvexFtdcUserPasswordUpdateField) == sizeof(CFTDUserPasswordUpdateField),
	      "password record layouts differ");
static_assert(sizeof(COrvexFtdcUserSystemInfoField) == sizeof(CFTDUserSystemInfoField),
	      "system information layouts differ");
static_assert(sizeof(COrvexFtdcRspInfoField) == sizeof(CFTDRspInfoField), "response information layouts differ");
static_assert(sizeof(COrvexFtdcRspUserLoginField) == sizeof(CFTDRspUserLoginField), "login answer layouts differ");
static_assert(sizeof(COrvexFtdcDepthMarketDataField) == sizeof(CFTDDepthMarketDataField), "depth layouts differ");

namespace {

// Zeroes memory that held a secret, in a way the compiler keeps.
void Wipe(void *data, size_t length)
{
	explicit_bzero(data, length);
}

bool HasAt(const char *text, size_t width)
{
	return memchr(text, '@', strnlen(text, width)) != nullptr;
}

bool IsLastPackage(CFTDCPackage *package)
{
	return package->m_FTDCHeader.Chain == FTDC_CHAIN_LAST;
}

unsigned int SeriesBit(unsigned short series)
{
	return 1u << series;
}

int RequestIdOf(CFTDCPackage *package)
{
	return static_cast<int>(package->m_FTDCHeader.RequestId);
}

void PrintLine(const char *line)
{
	puts(line);
	fflush(stdout);
}

// One line naming a location the API does not use, its proxy password masked.
void PrintIgnoredLocation(const char *operation, const char *location, const char *why)
{
	printf("COrvexFtdcUserApiImplBase::%s: location \"%s\" ignored: %s\n", operation,
	       CServiceName::MaskPassword(location).c_str(), why);
	fflush(stdout);
}

// A location the connecters can take: neither empty nor over-long; else its line is printed.
bool IsRegistrable(const char *operation, const char *location)
{
	if (location == nullptr || location[0] == '\0') {
		PrintIgnoredLocation(operation, "", "empty");
		return false;
	}
	if (strnlen(location, USER_API_MAX_LOCATION + 1) > USER_API_MAX_LOCATION) {
		char why[64];
		snprintf(why, sizeof(why), "longer than %zu characters", USER_API_MAX_LOCATION);
		PrintIgnoredLocation(operation, location, why);
		return false;
	}
	return true;
}

// A front a connect can be started to; else its line is printed.
bool IsConnectableFront(const char *location)
{
	CServiceName name(location);
	const char *why = CAPIConnecterManager::WhyNotConnectable(&name);
	if (why != nullptr)
		PrintIgnoredLocation("RegisterFront", location, why);
	return why == nullptr;
}

} // namespace

int CheckUserSystemInfo(const COrvexFtdcUserSystemInfoField *info)
{
	if (HasAt(info->BrokerID, sizeof(info->BrokerID)) || HasAt(info->UserID, sizeof(info->UserID)) ||
	    HasAt(info->ClientPublicIP, sizeof(info->ClientPublicIP)) ||
	    HasAt(info->ClientLoginTime, sizeof(info->ClientLoginTime)) ||
	    HasAt(info->ClientAppID, sizeof(info->ClientAppID)))
		return -1;
	if (info->ClientSystemInfoLen < 1 || info->ClientSystemInfoLen > 272)
		return -1;
	if (info->ClientIPPort < 0 || info->ClientIPPort > 65535)
		return -1;
	return 0;
}

COrvexFtdcUserApiImplBase::COrvexFtdcUserApiImplBase(const char *pszFlowPath, CSelectReactor *reactor,
						     bool bIsUsingUdp, bool bIsMulticast)
	: CNsSessionFactory(reactor, 1), m_pSpi(nullptr), m_bIsUsingUdp(bIsUsingUdp), m_bIsMulticast(bIsMulticast),
	  m_pApiReactor(reactor), m_pUdpMDUserApi(nullptr), m_pMulticastMDUserApi(nullptr), m_pDialogFlow(nullptr), m_pQueryFlow(nullptr), m_pCurrentSession(nullptr),
	  m_nCurrentSessionID(0), m_pDialogRspFlow(nullptr), m_pQueryRspFlow(nullptr), m_pPrivateFlow(nullptr),
	  m_pPublicFlow(nullptr), m_pTradingDayFlow(nullptr), m_pTradingDay(nullptr),
	  m_pTopicFlowManager(nullptr), m_nSessionKeyLength(0),
	  m_bKeySent(false), m_bKeyVerified(false), m_bInitialized(false), m_nJoinState(JOIN_NONE)
{
	const char *prefix = pszFlowPath != nullptr ? pszFlowPath : "";
	m_reqPackage.ConstructAllocate(FTDC_PACKAGE_MAX_SIZE, REQUEST_RESERVE);
	m_pDialogRspFlow = new COrvexUserFlow("DialogRsp", prefix, false);
	m_pQueryRspFlow = new COrvexUserFlow("QueryRsp", prefix, false);
	m_pTradingDayFlow = new COrvexUserFlow("TradingDay", prefix, true);
	m_flowPath = prefix;
	for (auto &slot : m_subscribers)
		slot.store(nullptr, std::memory_order_relaxed);
	m_subscribers[SERIES_DIALOG - 1].store(
		new COrvexFtdcUserSubscriber(this, m_pDialogRspFlow, SERIES_DIALOG));
	m_subscribers[SERIES_QUERY - 1].store(
		new COrvexFtdcUserSubscriber(this, m_pQueryRspFlow, SERIES_QUERY));
	m_pTopicFlowManager = new COrvexMarketDataFlowManager(prefix);
	// A date object of its own, not the shared buffer of LongToDate: two objects may be
	// created on two threads at once.
	CDate day(m_pTradingDayFlow->GetCommPhaseNo());
	SetTradingDay(day.ToString());
	memset(m_szAuthCode, 0, sizeof(m_szAuthCode));
	memset(&m_loginRecord, 0, sizeof(m_loginRecord));
	memset(m_sessionKey, 0, sizeof(m_sessionKey));
	m_cryptoKeyVersion = g_strSupportVersion[0];
}

COrvexFtdcUserApiImplBase::~COrvexFtdcUserApiImplBase()
{
	ReleaseMarketDataReceivers();
	CAPISessionFactory::Stop();
	for (auto &slot : m_subscribers)
		delete slot.exchange(nullptr);
	delete m_pDialogFlow;
	m_pDialogFlow = nullptr;
	delete m_pQueryFlow;
	m_pQueryFlow = nullptr;
	COrvexUserFlow **flows[] = {&m_pDialogRspFlow, &m_pQueryRspFlow, &m_pPrivateFlow, &m_pPublicFlow,
				    &m_pTradingDayFlow};
	for (COrvexUserFlow **flow : flows) {
		delete *flow;
		*flow = nullptr;
	}
	delete m_pTopicFlowManager;
	Wipe(m_sessionKey, sizeof(m_sessionKey));
	Wipe(&m_loginRecord, sizeof(m_loginRecord));
	Wipe(m_szAuthCode, sizeof(m_szAuthCode));
}

// ---------------------------------------------------------------------------------------
// Lifecycle and registration

void COrvexFtdcUserApiImplBase::Init()
{
	bool expected = false;
	if (!m_bInitialized.compare_exchange_strong(expected, true))
		return;
	m_pApiReactor->Create();
	// Read before the factory starts: from then on a name server's answer may make a
	// receiver on the API thread, which starts it there.
	CUdpMDUserApiImplBase *udp = GetUdpMDUserApi();
	CMulticastMDUserApiImplBase *multicast = GetMulticastMDUserApi();
	CAPISessionFactory::Start();
	if (udp != nullptr)
		udp->Init();
	if (multicast != nullptr)
		multicast->Init();
}

int COrvexFtdcUserApiImplBase::Join()
{
	if (!m_bInitialized.load() || m_pApiReactor->IsCurrentThread())
		return 0;
	// A thread is joined once: a second Join, or one after Release has joined, fails.
	int expected = JOIN_NONE;
	if (!m_nJoinState.compare_exchange_strong(expected, JOIN_RUNNING))
		return 0;
	int joined = m_pApiReactor->Join() ? 1 : 0;
	// The last touch of the object: a Release waiting for this Join may free it now.
	m_nJoinState.store(JOIN_DONE);
	return joined;
}

void COrvexFtdcUserApiImplBase::Release()
{
	// A callback cannot wait for the thread that runs it, nor free the receiver it runs in.
	if (IsCallbackThread()) {
		PrintLine("COrvexFtdcUserApiImplBase::Release: called from a callback, refused");
		return;
	}
	CSelectReactor *reactor = m_pApiReactor;
	if (m_bInitialized.load()) {
		// The connecter first: it may be handing a channel to the API thread, which must
		// still be running to take it.
		InterruptConnecters();
		if (m_connecterReactor.IsRunning()) {
			m_connecterReactor.Stop(0);
			m_connecterReactor.Join();
		}
		reactor->Stop(0);
		int expected = JOIN_NONE;
		if (m_nJoinState.compare_exchange_strong(expected, JOIN_DONE))
			reactor->Join();
		else
			while (m_nJoinState.load() != JOIN_DONE)
				CThread::SleepMs(1);
	}
	// Before the sessions go: a receiver's thread may still call into them (the
	// channel-ready notice) or into this object.
	ReleaseMarketDataReceivers();
	// No thread runs any more: the sessions go without telling anyone.
	while (m_sessions.GetCount() > 0) {
		auto first = m_sessions.Begin();
		CSession *session = first.GetValue();
		m_sessions.Erase(first.GetKey());
		delete session;
	}
	// A name-server exchange still waiting for its answer ends here; its session, like those
	// that ended just before the stop, waits for its own deletion event, and a connect step
	// queued with them must not start a new attempt on this thread.
	CAPISessionFactory::Stop();
	reactor->DispatchEvents();
	m_pCurrentSession = nullptr;
	delete this;
	delete reactor;
}

bool COrvexFtdcUserApiImplBase::IsCallbackThread() const
{
	if (m_pApiReactor->IsCurrentThread())
		return true;
	CUdpMDUserApiImplBase *udp = GetUdpMDUserApi();
	if (udp != nullptr && udp->GetReactor()->IsCurrentThread())
		return true;
	CMulticastMDUserApiImplBase *multicast = GetMulticastMDUserApi();
	return multicast != nullptr && multicast->GetReactor()->IsCurrentThread();
}

bool COrvexFtdcUserApiImplBase::ReleaseFromFacade(COrvexFtdcUserApi *api)
{
	if (api == nullptr)
		return true;
	const COrvexFtdcUserApiImplBase *impl = dynamic_cast<const COrvexFtdcUserApiImplBase *>(api);
	// Asked before Release: once it succeeds, impl is gone. A refusal prints api's own line.
	bool refused = impl != nullptr && impl->IsCallbackThread();
	api->Release();
	return !refused;
}

const char *COrvexFtdcUserApiImplBase::GetTradingDay()
{
	return m_pTradingDay.load(std::memory_order_acquire);
}

void COrvexFtdcUserApiImplBase::SetTradingDay(const char *day)
{
	std::array<char, 9> text;
	CopyTextZeroFilled(text.data(), day, text.size());
	// A day seen before takes its old text again: the texts stay as few as the days.
	for (const std::array<char, 9> &known : m_tradingDays)
		if (known == text) {
			m_pTradingDay.store(known.data(), std::memory_order_release);
			return;
		}
	m_tradingDays.push_back(text);
	m_pTradingDay.store(m_tradingDays.back().data(), std::memory_order_release);
}

void COrvexFtdcUserApiImplBase::RegisterFront(char *pszFrontAddress)
{
	// The program's fronts only: a name server's answer is taken as it comes.
	if (IsRegistrable("RegisterFront", pszFrontAddress) && IsConnectableFront(pszFrontAddress))
		RegisterFront(static_cast<const char *>(pszFrontAddress));
}

bool COrvexFtdcUserApiImplBase::FitsUdpLocation(const char *location) const
{
	if (!m_bIsUsingUdp || m_bIsMulticast)
		return true;
	// A front without a port (one a name server named: the program's own are checked at
	// registration) names no UDP peer, and is kept for TCP.
	char udp[USER_API_MAX_LOCATION + 16];
	if (!CUdpMDUserApiImplBase::MakeUdpLocation(location, udp, sizeof(udp)) ||
	    strlen(udp) <= USER_API_MAX_UDP_LOCATION)
		return true;
	char why[64];
	snprintf(why, sizeof(why), "its UDP location would be longer than %zu characters", USER_API_MAX_UDP_LOCATION);
	PrintIgnoredLocation("RegisterFront", location, why);
	return false;
}

void COrvexFtdcUserApiImplBase::RegisterFront(const char *location)
{
	// A front whose UDP peer cannot be registered is not registered at all: its session
	// would bring no market data.
	if (!IsRegistrable("RegisterFront", location) || !FitsUdpLocation(location))
		return;
	RegisterConnecter(location);
	if (!m_bIsUsingUdp)
		return;
	// A receiver made after Init (from a name server's answer) is started here, once it
	// has what Init would have found: Init has passed it by.
	if (m_bIsMulticast) {
		if (GetMulticastMDUserApi() == nullptr) {
			CMulticastMDUserApiImplBase *multicast =
				new CMulticastMDUserApiImplBase(new CSelectReactor, this);
			m_pMulticastMDUserApi.store(multicast, std::memory_order_release);
			if (m_bInitialized.load())
				multicast->Init();
		}
		return;
	}
	// Its front comes with the TCP session (AimUdpAtFront).
	CUdpMDUserApiImplBase *udp = GetUdpMDUserApi();
	if (udp != nullptr)
		return;
	udp = new CUdpMDUserApiImplBase(new CSelectReactor);
	udp->RegFtdcTcpUserApiImpl(this);
	m_pUdpMDUserApi.store(udp, std::memory_order_release);
	if (m_bInitialized.load())
		udp->Init();
}

void COrvexFtdcUserApiImplBase::AimUdpAtFront(CSession *session)
{
	CUdpMDUserApiImplBase *udp = GetUdpMDUserApi();
	if (udp == nullptr)
		return;
	CServiceName *front = m_pFrontManager->GetServiceName(session->GetChannel());
	char location[USER_API_MAX_UDP_LOCATION + 1];
	if (front != nullptr &&
	    CUdpMDUserApiImplBase::MakeUdpLocation(front->GetLocation(), location, sizeof(location)))
		udp->RegisterFront(location);
}

void COrvexFtdcUserApiImplBase::ReleaseMarketDataReceivers()
{
	CUdpMDUserApiImplBase *udp = m_pUdpMDUserApi.exchange(nullptr);
	if (udp != nullptr)
		udp->Release();
	CMulticastMDUserApiImplBase *multicast = m_pMulticastMDUserApi.exchange(nullptr);
	if (multicast != nullptr)
		multicast->Release();
}

void COrvexFtdcUserApiImplBase::RegisterNameServer(char *pszNsAddress)
{
	// Checked before anything is registered: a name server holds the fronts back until it
	// answers, and one that cannot be connected never does.
	if (!IsRegistrable("RegisterNameServer", pszNsAddress))
		return;
	const char *why = CNsSessionFactory::RegisterNameServer(pszNsAddress);
	if (why != nullptr)
		PrintIgnoredLocation("RegisterNameServer", pszNsAddress, why);
}

void COrvexFtdcUserApiImplBase::RegisterNsvcUserInfo(COrvexFtdcNsvcUserInfoField *pNsvcUserInfo)
{
	if (pNsvcUserInfo == nullptr) {
		PrintLine("COrvexFtdcUserApiImplBase::RegisterNsvcUserInfo: no record, ignored");
		return;
	}
	char record[28];
	memset(record, 0, sizeof(record));
	CopyTextZeroFilled(record, pNsvcUserInfo->BrokerID, 11);
	CopyTextZeroFilled(record + 11, pNsvcUserInfo->UserID, 16);
	record[27] = pNsvcUserInfo->LoginMode;
	CNsSessionFactory::RegisterNsvcUserInfo(record, sizeof(record));
}

void COrvexFtdcUserApiImplBase::RegisterSpi(COrvexFtdcUserSpi *pSpi)
{
	m_pSpi.store(pSpi, std::memory_order_release);
}

void COrvexFtdcUserApiImplBase::SubscribePrivateTopic(ORVEX_TE_RESUME_TYPE nResumeType)
{
	SubscribeTopic(SERIES_PRIVATE, "Private", nResumeType);
}

void COrvexFtdcUserApiImplBase::SubscribePublicTopic(ORVEX_TE_RESUME_TYPE nResumeType)
{
	SubscribeTopic(SERIES_PUBLIC, "Public", nResumeType);
}

void COrvexFtdcUserApiImplBase::SubscribeTopic(unsigned short series, const char *name, int resumeType)
{
	// Under the API lock, so that the flow takes the trading day's phase either before a
	// new day is stored or from the new day, never in between.
	CApiLockGuard guard(*this);
	COrvexFtdcUserSubscriber *subscriber = GetSubscriber(series);
	if (subscriber == nullptr) {
		COrvexUserFlow *flow = new COrvexUserFlow(name, m_flowPath.c_str(), true);
		// A count of another trading day would have the front skip as many of today's
		// packages.
		flow->SetCommPhaseNo(m_pTradingDayFlow->GetCommPhaseNo());
		(series == SERIES_PRIVATE ? m_pPrivateFlow : m_pPublicFlow) = flow;
		subscriber = new COrvexFtdcUserSubscriber(this, flow, series);
		m_subscribers[series - 1].store(subscriber, std::memory_order_release);
	}
	subscriber->SetResumeType(resumeType);
}

COrvexFtdcUserSubscriber *COrvexFtdcUserApiImplBase::GetSubscriber(unsigned short series)
{
	if (series < 1 || series > SERIES_COUNT)
		return nullptr;
	return m_subscribers[series - 1].load(std::memory_order_acquire);
}

// ---------------------------------------------------------------------------------------
// Request paths

void COrvexFtdcUserApiImplBase::PrepareRequest(uint32_t tid, int requestId)
{
	m_reqPackage.PreparePackage(tid, FTDC_CHAIN_LAST, USER_API_PACKAGE_VERSION);
	m_reqPackage.SetRequestId(static_cast<uint32_t>(requestId));
}

COrvexFtdcRspInfoField *COrvexFtdcUserApiImplBase::FindRspInfo(CFTDCPackage *package,
								 COrvexFtdcRspInfoField *storage)
{
	CNamedFieldIterator it(package->Address(), package->Address() + package->Length(),
			       &CFTDRspInfoField::m_Describe);
	if (it.IsEnd())
		return nullptr;
	FTDStreamToStruct(*storage, it.m_pCurrent, it.m_nLength);
	return storage;
}

int COrvexFtdcUserApiImplBase::RequestDirectly()
{
	if (m_pCurrentSession == nullptr)
		return USER_API_NO_SESSION;
	m_pCurrentSession->SendRequestPackage(&m_reqPackage);
	return 0;
}

int COrvexFtdcUserApiImplBase::RequestToDialogFlow()
{
	if (m_pDialogFlow == nullptr)
		return USER_API_NO_SESSION;
	m_reqPackage.MakePackage();
	if (m_pDialogFlow->AppendUnwoken(m_reqPackage.Address(), m_reqPackage.Length()) < 0)
		return USER_API_QUEUE_FULL;
	m_bWakeApiThread = true;
	return 0;
}

int COrvexFtdcUserApiImplBase::RequestToQueryFlow()
{
	if (m_pQueryFlow == nullptr)
		return USER_API_NO_SESSION;
	COrvexFtdcUserSubscriber *control = GetSubscriber(SERIES_QUERY);
	int admitted = control->AddOneToFlow();
	if (admitted != 0)
		return admitted;
	m_reqPackage.MakePackage();
	if (m_pQueryFlow->AppendUnwoken(m_reqPackage.Address(), m_reqPackage.Length()) < 0) {
		// Nothing went out, so nothing may wait for an answer.
		control->CancelOneFromFlow();
		return USER_API_QUEUE_FULL;
	}
	m_bWakeApiThread = true;
	return 0;
}

// The queues are read by the session's publisher on the API thread, so waking that thread's
// loop is waking their reader; the reactor outlives the object.
COrvexFtdcUserApiImplBase::CApiLockGuard::~CApiLockGuard()
{
	bool wake = m_api.m_bWakeApiThread;
	m_api.m_bWakeApiThread = false;
	m_api.m_ApiLock.UnLock();
	if (wake)
		m_api.m_pApiReactor->GetWakeUp()->Wake();
}

// ---------------------------------------------------------------------------------------
// Front session and API handshake

CSession *COrvexFtdcUserApiImplBase::CreateSession(CChannel *channel, bool)
{
	CFTDCSession *session = new CFTDCSession(m_pApiReactor, channel);
	session->SetHeartbeatTimeout(HEARTBEAT_TIMEOUT_SECONDS);
	// No signal per append: the queues wake the API thread through its reactor's wake-up
	// descriptor once the package is counted, which a signal cannot do without a race.
	COrvexFtdcUserDialogFlow *dialog = new COrvexFtdcUserDialogFlow(nullptr);
	COrvexFtdcUserDialogFlow *query = new COrvexFtdcUserDialogFlow(nullptr);
	COrvexFtdcUserDialogFlow *oldDialog;
	COrvexFtdcUserDialogFlow *oldQuery;
	{
		CApiLockGuard guard(*this);
		oldDialog = m_pDialogFlow;
		oldQuery = m_pQueryFlow;
		m_pDialogFlow = dialog;
		m_pQueryFlow = query;
	}
	delete oldDialog;
	delete oldQuery;
	GetSubscriber(SERIES_DIALOG)->MoveTo(0);
	session->Publish(dialog, SERIES_DIALOG, 0);
	GetSubscriber(SERIES_QUERY)->MoveTo(0);
	session->Publish(query, SERIES_QUERY, 0);
	RegisterSubscribers(session, ALL_SERIES);
	session->RegisterPackageHandler(this);
	return session;
}

void COrvexFtdcUserApiImplBase::OnSessionConnected(CSession *session)
{
	GetSubscriber(SERIES_DIALOG)->CleanControl();
	GetSubscriber(SERIES_QUERY)->CleanControl();
	{
		CApiLockGuard guard(*this);
		m_pCurrentSession = static_cast<CFTDCSession *>(session);
		m_nCurrentSessionID = session->GetSessionID();
		m_bKeySent = false;
		m_bKeyVerified = false;
		Wipe(m_sessionKey, sizeof(m_sessionKey));
		m_nSessionKeyLength = 0;
	}
	CNsSessionFactory::OnSessionConnected(session);
	AimUdpAtFront(session);
	ReqApiHandshake();
}

int COrvexFtdcUserApiImplBase::ReqApiHandshake()
{
	CFTDReqApiHandshakeField request;
	memset(&request, 0, sizeof(request));
	CopyTextZeroFilled(request.CryptoKeyVersion, m_cryptoKeyVersion.c_str(),
			   sizeof(request.CryptoKeyVersion));
	CApiLockGuard guard(*this);
	PrepareRequest(FTD_TID_ReqApiHandshake, 0);
	AddRequestField(CFTDReqApiHandshakeField::m_Describe, &request);
	RequestDirectly();
	return 0;
}

void COrvexFtdcUserApiImplBase::OnRspApiHandshake(CFTDCPackage *package)
{
	COrvexFtdcRspInfoField info;
	if (FindRspInfo(package, &info) == nullptr)
		return;
	if (info.ErrorID != 0) {
		PrintLine("Unsupported API");
		return;
	}
	CFTDRspApiHandshakeField handshake;
	memset(&handshake, 0, sizeof(handshake));
	if (package->GetSingleField(&CFTDRspApiHandshakeField::m_Describe, &handshake) == 0) {
		PrintLine("API Handshake failed");
		return;
	}
	// The key is decrypted apart from the session key, which holds 32 bytes at most.
	unsigned char plain[MAX_HANDSHAKE_DATA];
	int plainLength = 0;
	if (handshake.FrontHandshakeDataLen < 1 || handshake.FrontHandshakeDataLen > MAX_HANDSHAKE_DATA ||
	    ApidecryptFrontShakeHandData(reinterpret_cast<unsigned char *>(handshake.FrontHandshakeData),
					 handshake.FrontHandshakeDataLen, plain, &plainLength,
					 m_cryptoKeyVersion.c_str()) != 0 ||
	    plainLength < 1 || plainLength > static_cast<int>(sizeof(m_sessionKey))) {
		Wipe(plain, sizeof(plain));
		PrintLine("Decrypt handshake data failed");
		return;
	}
	CFTDReqVerifyApiKeyField verify;
	memset(&verify, 0, sizeof(verify));
	int cipherLength = 0;
	int encrypted = ApiEncryptFrontShakeHandData(plain, plainLength,
						     reinterpret_cast<unsigned char *>(verify.ApiHandshakeData),
						     &cipherLength, m_cryptoKeyVersion.c_str());
	{
		CApiLockGuard guard(*this);
		memset(m_sessionKey, 0, sizeof(m_sessionKey));
		memcpy(m_sessionKey, plain, static_cast<size_t>(plainLength));
		m_nSessionKeyLength = plainLength;
	}
	Wipe(plain, sizeof(plain));
	if (encrypted != 0) {
		PrintLine("Encrypt handshake data failed");
		return;
	}
	verify.ApiHandshakeDataLen = cipherLength;
	ReqVerifyApiKey(&verify);
}

int COrvexFtdcUserApiImplBase::ReqVerifyApiKey(CFTDReqVerifyApiKeyField *verify)
{
	CApiLockGuard guard(*this);
	PrepareRequest(FTD_TID_ReqVerifyApiKey, 0);
	AddRequestField(CFTDReqVerifyApiKeyField::m_Describe, verify);
	RequestDirectly();
	m_bKeySent = true;
	return 0;
}

void COrvexFtdcUserApiImplBase::OnRspVerifyApiKey(CFTDCPackage *package)
{
	COrvexFtdcRspInfoField info;
	if (FindRspInfo(package, &info) == nullptr)
		return;
	if (info.ErrorID != 0) {
		size_t length = strnlen(info.ErrorMsg, sizeof(info.ErrorMsg));
		if (strspn(info.ErrorMsg, " ") < length) {
			printf("OnRspVerifyApiKey: API Error [%.80s]\n", info.ErrorMsg);
			fflush(stdout);
		}
		return;
	}
	{
		// Only the answer to this session's own key, and only once.
		CApiLockGuard guard(*this);
		if (!m_bKeySent || m_bKeyVerified)
			return;
		m_bKeyVerified = true;
	}
	COrvexFtdcUserSpi *spi = GetSpi();
	if (spi != nullptr)
		spi->OnFrontConnected();
}

int COrvexFtdcUserApiImplBase::HandlePackage(CFTDCPackage *package, CFTDCSession *session)
{
	switch (package->GetTID()) {
	case FTD_TID_RspUserLogin: {
		CFTDRspUserLoginField login;
		COrvexFtdcRspInfoField info;
		if (package->GetSingleField(&CFTDRspUserLoginField::m_Describe, &login) == 0 ||
		    FindRspInfo(package, &info) == nullptr)
			return 0;
		if (info.ErrorID == 0) {
			OnNewTradingDay(package);
			// A topic subscribed after this session was made is counted from here on.
			RegisterLoginSubscribers(session);
			// Every successful login, not only a new trading day's.
			CUdpMDUserApiImplBase *udp = GetUdpMDUserApi();
			if (udp != nullptr)
				udp->ReqUdpUserLogin(static_cast<unsigned int>(login.SessionID));
		}
		HandleResponse(package, 0);
		return 0;
	}
	case FTD_TID_RspApiHandshake:
		OnRspApiHandshake(package);
		HandleResponse(package, 0);
		return 0;
	case FTD_TID_RspVerifyApiKey:
		OnRspVerifyApiKey(package);
		HandleResponse(package, 0);
		return 0;
	case FTD_TID_NtfMulticastGroupInfo: {
		// Taken by the multicast market-data receiver when there is one; never dispatched.
		CFTDMulticastGroupInfoField group;
		CMulticastMDUserApiImplBase *multicast = GetMulticastMDUserApi();
		if (multicast != nullptr &&
		    package->GetSingleField(&CFTDMulticastGroupInfoField::m_Describe, &group) != 0)
			multicast->NotifyGroupStatus(&group, session->GetChannel());
		return 0;
	}
	case FTD_TID_RtnDepthMarketData:
		HandleResponse(package, static_cast<unsigned short>(package->GetRequestId() & 0xFFFF));
		return 0;
	default:
		HandleResponse(package, 0);
		return 0;
	}
}

void COrvexFtdcUserApiImplBase::OnNewTradingDay(CFTDCPackage *package)
{
	CFTDRspUserLoginField login;
	package->GetSingleField(&CFTDRspUserLoginField::m_Describe, &login);
	char day[9];
	CopyTextZeroFilled(day, login.TradingDay, sizeof(day));
	// Under the API lock: a topic subscribed meanwhile takes the old day and is then moved
	// here, or takes the new one.
	CApiLockGuard guard(*this);
	if (strcmp(day, GetTradingDay()) == 0)
		return;
	SetTradingDay(day);
	unsigned short phase = static_cast<unsigned short>(CDate::DateToLong(day));
	for (unsigned short series : {SERIES_PRIVATE, SERIES_PUBLIC}) {
		COrvexFtdcUserSubscriber *subscriber = GetSubscriber(series);
		if (subscriber != nullptr)
			subscriber->SetCommPhaseNo(phase);
	}
	m_pTradingDayFlow->SetCommPhaseNo(phase);
}

void COrvexFtdcUserApiImplBase::RegisterLoginSubscribers(CFTDCSession *session)
{
	unsigned int series;
	{
		CApiLockGuard guard(*this);
		series = m_nLoginSeries;
	}
	RegisterSubscribers(session, series);
}

void COrvexFtdcUserApiImplBase::RegisterSubscribers(CFTDCSession *session, unsigned int series)
{
	// A series already registered with the session stays as it is.
	for (unsigned short s = 1; s <= SERIES_COUNT; s++) {
		COrvexFtdcUserSubscriber *subscriber = GetSubscriber(s);
		if (subscriber != nullptr && (series & SeriesBit(s)) != 0)
			session->RegisterSubscriber(subscriber);
	}
}

void COrvexFtdcUserApiImplBase::OnSessionDisconnected(CSession *session, int reason)
{
	// Printed before the API lock is taken: writing is a system call.
	printf("COrvexFtdcUserApiImplBase::OnSessionDisconnected[%p][%5d][%5d]\n", static_cast<void *>(session),
	       session->GetSessionID(), reason);
	fflush(stdout);
	{
		CApiLockGuard guard(*this);
		// A session that never completed its handshake was of no use to the program.
		if (session == m_pCurrentSession && !m_bKeyVerified)
			OnSessionFailed(session);
		else
			CNsSessionFactory::OnSessionDisconnected(session, reason);
		if (session == m_pCurrentSession) {
			m_pCurrentSession = nullptr;
			m_nCurrentSessionID = 0;
			// Packages not yet sent are lost with their queues.
			delete m_pDialogFlow;
			m_pDialogFlow = nullptr;
			delete m_pQueryFlow;
			m_pQueryFlow = nullptr;
			Wipe(m_sessionKey, sizeof(m_sessionKey));
			m_nSessionKeyLength = 0;
			m_bKeySent = false;
			m_bKeyVerified = false;
		}
	}
	// Without the API lock: the program may issue requests here (they get -1).
	COrvexFtdcUserSpi *spi = GetSpi();
	if (spi != nullptr)
		spi->OnFrontDisconnected(reason);
	{
		// Not under the API lock: a market-data callback holds the store lock and may wait
		// for the API lock. No new session can come before this returns (same thread).
		CLockGuard guard(m_StoreLock);
		m_depthStore.Clear();
	}
	// Both only post to their own threads.
	CUdpMDUserApiImplBase *udp = GetUdpMDUserApi();
	if (udp != nullptr)
		udp->forceSessionDisconnected();
	CMulticastMDUserApiImplBase *multicast = GetMulticastMDUserApi();
	if (multicast != nullptr)
		multicast->NotifyGroupStatus(nullptr, nullptr);
}

void COrvexFtdcUserApiImplBase::OnSessionWarning(CSession *session, int event, int param)
{
	CNsSessionFactory::OnSessionWarning(session, event, param);
	if (event != USER_API_WARNING_SILENCE)
		return;
	COrvexFtdcUserSpi *spi = GetSpi();
	if (spi != nullptr)
		spi->OnHeartBeatWarning(param);
}

// ---------------------------------------------------------------------------------------
// Authentication, login and password

void COrvexFtdcUserApiImplBase::CopyAesKey(unsigned char key[16])
{
	memcpy(key, m_sessionKey, 16);
}

int COrvexFtdcUserApiImplBase::ReqAuthenticate(COrvexFtdcReqAuthenticateField *pReqAuthenticate, int nRequestID)
{
	if (pReqAuthenticate == nullptr)
		return USER_API_NO_RECORD;
	CFTDAuthenticationInfoField auth;
	memset(&auth, 0, sizeof(auth));
	CopyTextZeroFilled(auth.BrokerID, pReqAuthenticate->BrokerID);
	CopyTextZeroFilled(auth.UserID, pReqAuthenticate->UserID);
	CopyTextZeroFilled(auth.UserProductInfo, pReqAuthenticate->UserProductInfo);
	CopyTextZeroFilled(auth.AppID, pReqAuthenticate->AppID);
	auth.IsResult = 0;
	auth.AppType = '4';
	CApiLockGuard guard(*this);
	PrepareRequest(FTD_TID_ReqAuthenticate, nRequestID);
	CopyTextZeroFilled(m_szAuthCode, pReqAuthenticate->AuthCode);
	AddRequestField(CFTDAuthenticationInfoField::m_Describe, &auth);
	return RequestToDialogFlow();
}

void COrvexFtdcUserApiImplBase::OnRspAuthenticate(CFTDCPackage *package, unsigned short)
{
	COrvexFtdcRspInfoField info;
	COrvexFtdcRspInfoField *pRspInfo = FindRspInfo(package, &info);
	CFTDAuthenticationInfoField auth;
	COrvexFtdcUserSpi *spi = GetSpi();
	if (package->GetSingleField(&CFTDAuthenticationInfoField::m_Describe, &auth) == 0) {
		if (spi != nullptr)
			spi->OnRspAuthenticate(nullptr, pRspInfo, RequestIdOf(package), true);
		return;
	}
	if (auth.IsResult != 0) {
		COrvexFtdcRspAuthenticateField result;
		memset(&result, 0, sizeof(result));
		CopyTextZeroFilled(result.BrokerID, auth.BrokerID);
		CopyTextZeroFilled(result.UserID, auth.UserID);
		CopyTextZeroFilled(result.UserProductInfo, auth.UserProductInfo);
		CopyTextZeroFilled(result.AppID, auth.AppID);
		result.AppType = auth.AppType;
		// One callback for the answer, however many records it holds: it is the last.
		if (spi != nullptr)
			spi->OnRspAuthenticate(&result, pRspInfo, RequestIdOf(package), IsLastPackage(package));
		return;
	}
	// A challenge: each 16-byte block of it, enciphered under the authentication code,
	// becomes 16 characters of the answer. The bytes after the challenge are zeros.
	unsigned char work[130];
	memset(work, 0, sizeof(work));
	memcpy(work, auth.AuthInfo, strnlen(auth.AuthInfo, 128));
	CApiLockGuard guard(*this);
	char key[16];
	memcpy(key, m_szAuthCode, sizeof(key));
	KAES aes(16, key);
	char answer[129];
	for (int block = 0; block < 8; block++) {
		unsigned char out[17];
		aes.AESAuth(work + 16 * block, out);
		memcpy(answer + 16 * block, out, 16);
	}
	answer[128] = '\0';
	memcpy(auth.AuthInfo, answer, sizeof(auth.AuthInfo));
	Wipe(key, sizeof(key));
	PrepareRequest(FTD_TID_ReqAuthenticate, RequestIdOf(package));
	AddRequestField(CFTDAuthenticationInfoField::m_Describe, &auth);
	RequestToDialogFlow();
}

int COrvexFtdcUserApiImplBase::GetEthernetMAC(char *mac)
{
	int sessionFd = 0;
	if (m_pCurrentSession != nullptr && m_pCurrentSession->GetChannel() != nullptr)
		sessionFd = m_pCurrentSession->GetChannel()->GetSelectId();
	char local[INET_ADDRSTRLEN] = "127.0.0.1";
	struct sockaddr_in address;
	socklen_t length = sizeof(address);
	if (getsockname(sessionFd, reinterpret_cast<struct sockaddr *>(&address), &length) == 0 &&
	    address.sin_family == AF_INET)
		inet_ntop(AF_INET, &address.sin_addr, local, sizeof(local));

	// A socket of our own for the interface queries, whatever the session's is.
	int probe = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (probe < 0)
		return -1;
	struct ifreq entries[32];
	struct ifconf list;
	memset(entries, 0, sizeof(entries));
	list.ifc_len = sizeof(entries);
	list.ifc_req = entries;
	if (ioctl(probe, SIOCGIFCONF, &list) < 0) {
		close(probe);
		return -1;
	}
	int count = list.ifc_len / static_cast<int>(sizeof(struct ifreq));
	struct ifreq *found = nullptr;
	for (int i = count - 1; i >= 0 && found == nullptr; i--) {
		struct ifreq &entry = entries[i];
		if (entry.ifr_addr.sa_family == 0) {
			printf("the interface status is DOWN");
			continue;
		}
		struct ifreq query = entry;
		char text[INET_ADDRSTRLEN] = "";
		if (ioctl(probe, SIOCGIFADDR, &query) == 0) {
			const struct sockaddr_in *in = reinterpret_cast<const struct sockaddr_in *>(&query.ifr_addr);
			inet_ntop(AF_INET, &in->sin_addr, text, sizeof(text));
		}
		if (strcmp(text, local) == 0)
			found = &entry;
		else
			perror(entry.ifr_name);
	}
	if (found == nullptr) {
		close(probe);
		return -1;
	}
	if (ioctl(probe, SIOCGIFHWADDR, found) == 0) {
		const unsigned char *hw = reinterpret_cast<const unsigned char *>(found->ifr_hwaddr.sa_data);
		snprintf(mac, 18, "%02X:%02X:%02X:%02X:%02X:%02X", hw[0], hw[1], hw[2], hw[3], hw[4], hw[5]);
	}
	close(probe);
	return 0;
}

int COrvexFtdcUserApiImplBase::ReqUserLogin(COrvexFtdcReqUserLoginField *pReqUserLogin, int nRequestID)
{
	if (pReqUserLogin == nullptr)
		return USER_API_NO_RECORD;
	CApiLockGuard guard(*this);
	// The password is enciphered under this session's key: without a verified key it
	// would go out under none.
	if (m_pCurrentSession == nullptr || !m_bKeyVerified)
		return USER_API_NO_SESSION;
	memcpy(&m_loginRecord, pReqUserLogin, sizeof(m_loginRecord));
	memcpy(m_loginRecord.TradingDay, GetTradingDay(), sizeof(m_loginRecord.TradingDay));
	CopyTextZeroFilled(m_loginRecord.InterfaceProductInfo, "ORVEX User",
			   sizeof(m_loginRecord.InterfaceProductInfo));
	memset(m_loginRecord.ClientIPAddress, 0, sizeof(m_loginRecord.ClientIPAddress));
	char mac[64];
	memset(mac, 0, sizeof(mac));
	GetEthernetMAC(mac);
	CopyTextZeroFilled(m_loginRecord.MacAddress, mac, sizeof(m_loginRecord.MacAddress));
	unsigned char key[16];
	CopyAesKey(key);
	EncodeDataUsingAesKey(m_loginRecord.Password, m_loginRecord.Password, key);
	Wipe(key, sizeof(key));
	snprintf(m_loginRecord.ProtocolInfo, sizeof(m_loginRecord.ProtocolInfo), "FTDC %d", USER_API_PACKAGE_VERSION);
	PrepareRequest(FTD_TID_ReqUserLogin, nRequestID);
	AddRequestField(CFTDReqUserLoginField::m_Describe, &m_loginRecord);
	m_nLoginSeries = 0;
	for (unsigned short series = 1; series <= SERIES_COUNT; series++) {
		COrvexFtdcUserSubscriber *subscriber = GetSubscriber(series);
		if (subscriber == nullptr)
			continue;
		CFTDDisseminationField resume;
		resume.SequenceSeries = static_cast<short>(series);
		resume.SequenceNo = subscriber->GetResumePoint();
		AddRequestField(CFTDDisseminationField::m_Describe, &resume);
		m_nLoginSeries |= SeriesBit(series);
	}
	int result = RequestDirectly();
	// Nothing reads them later; the passwords do not stay in memory.
	Wipe(&m_loginRecord, sizeof(m_loginRecord));
	Wipe(m_reqPackage.Address(), static_cast<size_t>(m_reqPackage.Length()));
	return result;
}

void COrvexFtdcUserApiImplBase::OnRspUserLogin(CFTDCPackage *package, unsigned short)
{
	CFTDQueryFreqField freq;
	if (package->GetSingleField(&CFTDQueryFreqField::m_Describe, &freq) != 0)
		GetSubscriber(SERIES_QUERY)->SetQueryFreq(freq.QueryFreq);
	COrvexFtdcRspInfoField info;
	COrvexFtdcRspInfoField *pRspInfo = FindRspInfo(package, &info);
	COrvexFtdcUserSpi *spi = GetSpi();
	bool delivered = false;
	CNamedFieldIterator it(package->Address(), package->Address() + package->Length(),
			       &CFTDRspUserLoginField::m_Describe);
	while (!it.IsEnd()) {
		CFTDRspUserLoginField login;
		FTDStreamToStruct(login, it.m_pCurrent, it.m_nLength);
		it.Next();
		delivered = true;
		if (spi != nullptr)
			spi->OnRspUserLogin(reinterpret_cast<COrvexFtdcRspUserLoginField *>(&login), pRspInfo,
					    RequestIdOf(package), IsLastPackage(package) && it.IsEnd());
	}
	if (!delivered && spi != nullptr)
		spi->OnRspUserLogin(nullptr, pRspInfo, RequestIdOf(package), true);
}

int COrvexFtdcUserApiImplBase::ReqUserPasswordUpdate(COrvexFtdcUserPasswordUpdateField *pUserPasswordUpdate,
						      int nRequestID)
{
	if (pUserPasswordUpdate == nullptr)
		return USER_API_NO_RECORD;
	CApiLockGuard guard(*this);
	if (m_pCurrentSession == nullptr || !m_bKeyVerified)
		return USER_API_NO_SESSION;
	CFTDUserPasswordUpdateField update;
	memcpy(&update, pUserPasswordUpdate, sizeof(update));
	unsigned char key[16];
	CopyAesKey(key);
	EncodeDataUsingAesKey(update.OldPassword, update.OldPassword, key);
	EncodeDataUsingAesKey(update.NewPassword, update.NewPassword, key);
	Wipe(key, sizeof(key));
	PrepareRequest(FTD_TID_ReqUserPasswordUpdate, nRequestID);
	AddRequestField(CFTDUserPasswordUpdateField::m_Describe, &update);
	Wipe(&update, sizeof(update));
	return RequestToDialogFlow();
}

void COrvexFtdcUserApiImplBase::OnRspUserPasswordUpdate(CFTDCPackage *package, unsigned short)
{
	COrvexFtdcRspInfoField info;
	COrvexFtdcRspInfoField *pRspInfo = FindRspInfo(package, &info);
	unsigned char key[16];
	{
		CApiLockGuard guard(*this);
		CopyAesKey(key);
	}
	COrvexFtdcUserSpi *spi = GetSpi();
	bool delivered = false;
	CNamedFieldIterator it(package->Address(), package->Address() + package->Length(),
			       &CFTDUserPasswordUpdateField::m_Describe);
	while (!it.IsEnd()) {
		CFTDUserPasswordUpdateField update;
		FTDStreamToStruct(update, it.m_pCurrent, it.m_nLength);
		it.Next();
		delivered = true;
		DecodeDataUsingAesKey(update.OldPassword, update.OldPassword, key);
		DecodeDataUsingAesKey(update.NewPassword, update.NewPassword, key);
		if (spi != nullptr)
			spi->OnRspUserPasswordUpdate(reinterpret_cast<COrvexFtdcUserPasswordUpdateField *>(&update),
						     pRspInfo, RequestIdOf(package),
						     IsLastPackage(package) && it.IsEnd());
		Wipe(&update, sizeof(update));
	}
	Wipe(key, sizeof(key));
	if (!delivered && spi != nullptr)
		spi->OnRspUserPasswordUpdate(nullptr, pRspInfo, RequestIdOf(package), true);
}

int COrvexFtdcUserApiImplBase::SubmitUserSystemInfo(COrvexFtdcUserSystemInfoField *pUserSystemInfo)
{
	if (pUserSystemInfo == nullptr)
		return USER_API_NO_RECORD;
	COrvexFtdcUserSystemInfoField info;
	memcpy(&info, pUserSystemInfo, sizeof(info));
	if (CheckUserSystemInfo(&info) != 0)
		return USER_API_INVALID_SYSTEM_INFO;
	CApiLockGuard guard(*this);
	PrepareRequest(FTD_TID_SubmitUserSystemInfo, SYSTEM_INFO_REQUEST_ID);
	AddRequestField(CFTDUserSystemInfoField::m_Describe, &info);
	return RequestDirectly();
}

// ---------------------------------------------------------------------------------------
// Incoming flows

void COrvexFtdcUserApiImplBase::OnIntlRtnDissemination(CFTDCPackage *package, unsigned short)
{
	CNamedFieldIterator it(package->Address(), package->Address() + package->Length(),
			       &CFTDDisseminationField::m_Describe);
	for (; !it.IsEnd(); it.Next()) {
		CFTDDisseminationField record;
		it.Retrieve(&record);
		COrvexFtdcUserSubscriber *subscriber = GetSubscriber(static_cast<unsigned short>(record.SequenceSeries));
		if (subscriber != nullptr)
			subscriber->MoveTo(record.SequenceNo);
	}
}

// ---------------------------------------------------------------------------------------
// Market data

int COrvexFtdcUserApiImplBase::SendInstruments(uint32_t tid, char **ids, int count)
{
	CApiLockGuard guard(*this);
	PrepareRequest(tid, 0);
	for (int i = 0; ids != nullptr && i < count; i++) {
		CFTDSpecificInstrumentField record;
		memset(&record, 0, sizeof(record));
		if (ids[i] != nullptr)
			CopyTextZeroFilled(record.InstrumentID, ids[i], sizeof(record.InstrumentID));
		if (AddRequestField(CFTDSpecificInstrumentField::m_Describe, &record))
			continue;
		// The package is full: it goes, and the list continues in a new one.
		int sent = RequestDirectly();
		if (sent < 0)
			return sent;
		PrepareRequest(tid, 0);
		AddRequestField(CFTDSpecificInstrumentField::m_Describe, &record);
	}
	return RequestDirectly();
}

int COrvexFtdcUserApiImplBase::SendExchanges(uint32_t tid, COrvexFtdcExchangeField *exchanges, int count)
{
	CApiLockGuard guard(*this);
	PrepareRequest(tid, 0);
	for (int i = 0; exchanges != nullptr && i < count; i++) {
		CFTDExchangeField record;
		memset(&record, 0, sizeof(record));
		CopyTextZeroFilled(record.ExchangeID, exchanges[i].ExchangeID);
		CopyTextZeroFilled(record.ExchangeName, exchanges[i].ExchangeName);
		record.ExchangeProperty = exchanges[i].ExchangeProperty;
		if (AddRequestField(CFTDExchangeField::m_Describe, &record))
			continue;
		int sent = RequestDirectly();
		if (sent < 0)
			return sent;
		PrepareRequest(tid, 0);
		AddRequestField(CFTDExchangeField::m_Describe, &record);
	}
	return RequestDirectly();
}

int COrvexFtdcUserApiImplBase::SubscribeMarketData(char **ppInstrumentID, int nCount)
{
	CMulticastMDUserApiImplBase *multicast = GetMulticastMDUserApi();
	if (multicast != nullptr)
		multicast->SubscribeMarketData(ppInstrumentID, nCount);
	return SendInstruments(FTD_TID_ReqSubMarketData, ppInstrumentID, nCount);
}

int COrvexFtdcUserApiImplBase::UnSubscribeMarketData(char **ppInstrumentID, int nCount)
{
	CMulticastMDUserApiImplBase *multicast = GetMulticastMDUserApi();
	if (multicast != nullptr)
		multicast->UnSubscribeMarketData(ppInstrumentID, nCount);
	return SendInstruments(FTD_TID_ReqUnSubMarketData, ppInstrumentID, nCount);
}

int COrvexFtdcUserApiImplBase::SubscribeForQuoteRsp(char **ppInstrumentID, int nCount)
{
	return SendInstruments(FTD_TID_ReqSubForQuoteRsp, ppInstrumentID, nCount);
}

int COrvexFtdcUserApiImplBase::UnSubscribeForQuoteRsp(char **ppInstrumentID, int nCount)
{
	return SendInstruments(FTD_TID_ReqUnSubForQuoteRsp, ppInstrumentID, nCount);
}

int COrvexFtdcUserApiImplBase::SubscribeMarketDataByExchange(COrvexFtdcExchangeField *pExchange, int nCount)
{
	CMulticastMDUserApiImplBase *multicast = GetMulticastMDUserApi();
	if (multicast != nullptr)
		multicast->SubscribeMarketDataByExchange(pExchange, nCount);
	return SendExchanges(FTD_TID_ReqSubMarketDataByExchange, pExchange, nCount);
}

int COrvexFtdcUserApiImplBase::UnSubscribeMarketDataByExchange(COrvexFtdcExchangeField *pExchange, int nCount)
{
	CMulticastMDUserApiImplBase *multicast = GetMulticastMDUserApi();
	if (multicast != nullptr)
		multicast->UnSubscribeMarketDataByExchange(pExchange, nCount);
	return SendExchanges(FTD_TID_ReqUnSubMarketDataByExchange, pExchange, nCount);
}

int COrvexFtdcUserApiImplBase::NotifyMulticastChannelReady(CFTDMulticastGroupInfoField *group)
{
	if (group == nullptr)
		return -1;
	CApiLockGuard guard(*this);
	PrepareRequest(FTD_TID_NtfMulticastChannelReady, 0);
	AddRequestField(CFTDMulticastGroupInfoField::m_Describe, group);
	return RequestDirectly();
}

void COrvexFtdcUserApiImplBase::OnRtnDepthMarketData(CFTDDepthMarketDataField *record, unsigned short)
{
	CLockGuard guard(m_StoreLock);
	m_depthStore.Update(record);
}

void COrvexFtdcUserApiImplBase::OnIntlRtnDepthMarketData(CFTDCPackage *package, unsigned short)
{
	CLockGuard guard(m_StoreLock);
	COrvexTopicDepthMarketDataField *stored = m_depthStore.Merge(package);
	if (stored == nullptr)
		return;
	COrvexFtdcUserSpi *spi = GetSpi();
	if (spi != nullptr)
		spi->OnRtnDepthMarketData(reinterpret_cast<COrvexFtdcDepthMarketDataField *>(&stored->Data));
}
