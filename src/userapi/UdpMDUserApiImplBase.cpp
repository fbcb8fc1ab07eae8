#include "userapi/UdpMDUserApiImplBase.h"

#include <float.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "OrvexFtdcUserApi.h"
#include "event/SelectReactor.h"
#include "network/Channel.h"
#include "ptopudpnetwork/PTOPUdpNetworkFactory.h"
#include "udpmdprotocol/UdpMDSession.h"
#include "userapi/TextWords.h"
#include "userapi/UdpMDUserApiLink.h"

namespace
{

// The receiver's locations are "udpp" ones: its factory comes with it out of the archive.
[[gnu::used]] CPTOPUdpNetworkFactory *const g_udpNetworkFactory = &CPTOPUdpNetworkFactory::m_instance;

// A received price is set unless it is the unset mark or (within 1e-9) zero.
bool IsSet(double value)
{
	return value != DBL_MAX && (value > 1e-9 || value < -1e-9);
}

double Normalised(double value)
{
	return COrvexTopicDepthMarketDataStorage::StoredValue(value);
}

// Delivered as received when set; else the stored value. Only a set value is written back.
void MergeReference(double &received, double &stored)
{
	if (IsSet(received))
		stored = received;
	else
		received = Normalised(stored);
}

} // namespace

CUdpMDUserApiImplBase::CUdpMDUserApiImplBase(CSelectReactor *reactor)
	: CPTOPUdpSessionFactory(reactor, 1), m_bLoginAnswered(false), m_nLoginSessionID(0), m_pCurrentSession(nullptr),
	  m_pUdpReactor(reactor), m_pUserApi(nullptr), m_bInitialized(false)
{
	m_loginPackage.ConstructAllocate(UDPMD_PACKAGE_SIZE, 0);
	SetTimer(TIMER_UDPMD_LOGIN, UDPMD_LOGIN_INTERVAL_MS);
}

CUdpMDUserApiImplBase::~CUdpMDUserApiImplBase()
{
	// Here, not in the factory's destructor: the sessions ended now still reach our notices.
	CPTOPUdpSessionFactory::Stop();
	KillTimer(TIMER_UDPMD_LOGIN);
}

void CUdpMDUserApiImplBase::Init()
{
	bool expected = false;
	if (!m_bInitialized.compare_exchange_strong(expected, true))
		return;
	m_pUdpReactor->Create();
	CPTOPUdpSessionFactory::Start();
}

int CUdpMDUserApiImplBase::Join()
{
	if (!m_bInitialized.load() || m_pUdpReactor->IsCurrentThread())
		return 0;
	return m_pUdpReactor->Join() ? 1 : 0;
}

void CUdpMDUserApiImplBase::Release()
{
	CSelectReactor *reactor = m_pUdpReactor;
	if (m_bInitialized.load()) {
		reactor->Stop(0);
		reactor->Join();
	}
	// The loop has ended: the sessions are ended and the connecter thread joined on this thread.
	delete this;
	delete reactor;
}

void CUdpMDUserApiImplBase::RegFtdcTcpUserApiImpl(CUdpMDUserApiLink *userApi)
{
	m_pUserApi.store(userApi);
}

void CUdpMDUserApiImplBase::RegisterFront(const char *location)
{
	{
		CLockGuard guard(m_frontLock);
		if (m_front == location)
			return;
		m_front = location;
	}
	PostEvent(EVENT_UDPMD_FRONT, 0, nullptr);
}

std::string CUdpMDUserApiImplBase::GetFront()
{
	CLockGuard guard(m_frontLock);
	return m_front;
}

bool CUdpMDUserApiImplBase::MakeUdpLocation(const char *location, char *udp, int size)
{
	if (location == nullptr || size <= 0)
		return false;
	const char *host = strstr(location, "://");
	if (host == nullptr)
		return false;
	host += 3;
	size_t hostLength = strcspn(host, ":/");
	if (hostLength == 0 || host[hostLength] != ':')
		return false;
	// The port runs to the path (a proxy's part) or the end, and is digits only.
	const char *port = host + hostLength + 1;
	size_t portLength = strcspn(port, "/");
	if (portLength == 0 || portLength > 5 || strspn(port, "0123456789") != portLength)
		return false;
	int number = atoi(port);
	if (number < 1 || number > 65535)
		return false;
	int written = snprintf(udp, static_cast<size_t>(size), "udpp://%.*s:%d",
	                       static_cast<int>(hostLength), host, number);
	return written > 0 && written < size;
}

void CUdpMDUserApiImplBase::ReqUdpUserLogin(unsigned int sessionId)
{
	// Stored here, so that the timer sends it even when the post is lost.
	m_nLoginSessionID.store(sessionId);
	PostEvent(EVENT_UDPMD_LOGIN, sessionId, nullptr);
}

void CUdpMDUserApiImplBase::forceSessionDisconnected()
{
	// Nothing goes out for the old TCP session from now on, whatever the queue holds.
	m_nLoginSessionID.store(0);
	PostEvent(EVENT_UDPMD_FORCE_DISCONNECT, 0, nullptr);
}

int CUdpMDUserApiImplBase::HandleEvent(int eventId, unsigned int param, void *data)
{
	switch (eventId) {
	case EVENT_UDPMD_LOGIN:
		if (m_pCurrentSession != nullptr && m_nLoginSessionID.load() != 0 && IsAimedAtFront())
			SendLogin();
		return 0;
	case EVENT_UDPMD_FRONT:
		AimAtFront();
		return 0;
	case EVENT_UDPMD_FORCE_DISCONNECT:
		// The session tells us (and the factory) and deletes itself; its connecter opens a
		// new channel.
		if (m_pCurrentSession != nullptr)
			m_pCurrentSession->Disconnect(UDPMD_FORCED_DISCONNECT);
		return 0;
	default:
		return CPTOPUdpSessionFactory::HandleEvent(eventId, param, data);
	}
}

void CUdpMDUserApiImplBase::AimAtFront()
{
	std::string front = GetFront();
	if (front == m_aimedFront || !ReplaceConnecters(front.c_str()))
		return;
	m_aimedFront = front;
	// A login on it would name a TCP session that front does not have.
	if (m_pCurrentSession != nullptr)
		m_pCurrentSession->Disconnect(UDPMD_FORCED_DISCONNECT);
}

bool CUdpMDUserApiImplBase::IsAimedAtFront()
{
	CLockGuard guard(m_frontLock);
	return m_front == m_aimedFront;
}

void CUdpMDUserApiImplBase::SendLogin()
{
	m_loginPackage.makeUserLogin(m_nLoginSessionID.load());
	// A lost datagram is sent again by the timer.
	m_pCurrentSession->GetChannel()->Write(m_loginPackage.Length(), m_loginPackage.Address());
}

void CUdpMDUserApiImplBase::SendPendingLogin()
{
	if (!m_bLoginAnswered && m_pCurrentSession != nullptr && m_nLoginSessionID.load() != 0 &&
	    IsAimedAtFront())
		SendLogin();
}

void CUdpMDUserApiImplBase::OnTimer(int timerId)
{
	if (timerId == TIMER_UDPMD_LOGIN)
		SendPendingLogin();
}

CPTOPUdpSession *CUdpMDUserApiImplBase::CreateSession(CChannel *channel, bool)
{
	CUdpMDSession *session = new CUdpMDSession(m_pReactor, channel);
	session->RegisterPackageHandler(this);
	session->EnableHeartbeat(false);
	return session;
}

void CUdpMDUserApiImplBase::OnSessionConnected(CPTOPUdpSession *session)
{
	CPTOPUdpSessionFactory::OnSessionConnected(session);
	m_pCurrentSession = session;
	// A login asked for while no session was open goes out now, not on the timer's next tick.
	SendPendingLogin();
}

void CUdpMDUserApiImplBase::OnSessionDisconnected(CPTOPUdpSession *session, int reason)
{
	CPTOPUdpSessionFactory::OnSessionDisconnected(session, reason);
	m_bLoginAnswered = false;
	SetTimer(TIMER_UDPMD_LOGIN, UDPMD_LOGIN_INTERVAL_MS);
	// The session is deleted when this returns.
	if (session == m_pCurrentSession)
		m_pCurrentSession = nullptr;
}

int CUdpMDUserApiImplBase::HandlePackage(CUdpMDPackage *record, CUdpMDSession *)
{
	if (m_pUserApi.load() == nullptr)
		return 0;
	switch (record->GetTID()) {
	case UDPMD_TID_MARKET_DATA:
		OnIntlRtnDepthMarketData(record, 0);
		break;
	case UDPMD_TID_RSP_LOGIN:
		m_bLoginAnswered = true;
		// Nothing else is timed here: the loop can sleep until a datagram or an event.
		KillTimer(TIMER_UDPMD_LOGIN);
		break;
	case UDPMD_TID_FOR_QUOTE_RSP:
		OnIntlRtnForQuoteRsp(record);
		break;
	default:
		break;
	}
	return 0;
}

void CUdpMDUserApiImplBase::OnIntlRtnDepthMarketData(CUdpMDPackage *record, unsigned short)
{
	CUdpMDUserApiLink *userApi = m_pUserApi.load();
	if (userApi == nullptr)
		return;
	CFTDDepthMarketDataField data;
	memset(&data, 0, sizeof(data));
	unsigned int sequenceNo = 0;
	if (record->getMarketData(sequenceNo, &data) != 0)
		return;
	CLockGuard guard(userApi->GetStoreLock());
	MergeDepthRecord(userApi->GetDepthStore(), &data);
	COrvexFtdcUserSpi *spi = userApi->GetSpi();
	if (spi != nullptr)
		spi->OnRtnDepthMarketData(reinterpret_cast<COrvexFtdcDepthMarketDataField *>(&data));
}

void CUdpMDUserApiImplBase::OnIntlRtnForQuoteRsp(CUdpMDPackage *record)
{
	CUdpMDUserApiLink *userApi = m_pUserApi.load();
	if (userApi == nullptr)
		return;
	CFTDForQuoteRspField data;
	memset(&data, 0, sizeof(data));
	if (record->getForQuoteRsp(&data) != 0)
		return;
	COrvexFtdcUserSpi *spi = userApi->GetSpi();
	if (spi != nullptr)
		spi->OnRtnForQuoteRsp(reinterpret_cast<COrvexFtdcForQuoteRspField *>(&data));
}

void CUdpMDUserApiImplBase::MergeDepthRecord(COrvexTopicDepthMarketDataStorage &store,
					     CFTDDepthMarketDataField *record)
{
	COrvexTopicDepthMarketDataField *found = store.Find(record->InstrumentID);
	if (found == nullptr) {
		store.Update(record);
		return;
	}
	CFTDDepthMarketDataField &stored = found->Data;
	CopyTextZeroFilled(record->TradingDay, stored.TradingDay);
	if (record->ExchangeID[0] == '\0')
		CopyTextZeroFilled(record->ExchangeID, stored.ExchangeID);
	if (record->ExchangeInstID[0] == '\0')
		CopyTextZeroFilled(record->ExchangeInstID, stored.ExchangeInstID);
	MergeReference(record->PreSettlementPrice, stored.PreSettlementPrice);
	MergeReference(record->PreClosePrice, stored.PreClosePrice);
	MergeReference(record->UpperLimitPrice, stored.UpperLimitPrice);
	MergeReference(record->LowerLimitPrice, stored.LowerLimitPrice);
	MergeReference(record->PreDelta, stored.PreDelta);
	MergeReference(record->CurrDelta, stored.CurrDelta);
	record->BidPrice2 = Normalised(stored.BidPrice2);
	record->BidVolume2 = stored.BidVolume2;
	record->AskPrice2 = Normalised(stored.AskPrice2);
	record->AskVolume2 = stored.AskVolume2;
	record->BidPrice3 = Normalised(stored.BidPrice3);
	record->BidVolume3 = stored.BidVolume3;
	record->AskPrice3 = Normalised(stored.AskPrice3);
	record->AskVolume3 = stored.AskVolume3;
	record->BidPrice4 = Normalised(stored.BidPrice4);
	record->BidVolume4 = stored.BidVolume4;
	record->AskPrice4 = Normalised(stored.AskPrice4);
	record->AskVolume4 = stored.AskVolume4;
	record->BidPrice5 = Normalised(stored.BidPrice5);
	record->BidVolume5 = stored.BidVolume5;
	record->AskPrice5 = Normalised(stored.AskPrice5);
	record->AskVolume5 = stored.AskVolume5;
}
