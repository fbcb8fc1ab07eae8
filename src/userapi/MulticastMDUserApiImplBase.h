// The multicast side of the market-data library: joins the group the front names, on one
// local interface after another (the TCP connection's first) until datagrams from the named
// sender arrive, tells the front the channel is ready, merges every depth record into the
// user API's store and delivers what belongs to a subscribed instrument or exchange.
// Threads: NotifyGroupStatus on the user API's reactor thread (it only posts), the
// subscription operations on any thread (a market-data callback's included), everything
// else on this receiver's own reactor thread. Owns its socket and (through Release) its reactor;
// not the user API object.
#ifndef ORVEX_USERAPI_MULTICASTMDUSERAPIIMPLBASE_H
#define ORVEX_USERAPI_MULTICASTMDUSERAPIIMPLBASE_H

#include <netinet/in.h>

#include <map>
#include <string>
#include <vector>

#include "event/EventHandler.h"
#include "event/Mutex.h"
#include "ftddata/FtdData.h"
#include "udpmdprotocol/UdpMDPackage.h"

class CChannel;
class CSelectReactor;
class CUdpMDUserApiLink;
struct COrvexFtdcExchangeField;

// New group (data: the group with the TCP local address), group lost, try the next interface.
const int EVENT_MULTICAST_NEW_GROUP = 0x42000;
const int EVENT_MULTICAST_GROUP_LOST = 0x42001;
const int EVENT_MULTICAST_NEXT_INTERFACE = 0x42002;
// One-shot: the wait for the sender after a join, or the pause after the last interface.
const int TIMER_MULTICAST_JOIN = 1000;
const int MULTICAST_JOIN_WAIT_MS = 10000;
const int MULTICAST_ROUND_PAUSE_MS = 5000;
const int MULTICAST_RECEIVE_SIZE = 2048;

class CMulticastMDUserApiImplBase : public CEventHandler
{
public:
	// reactor is this receiver's own, not yet started; Release deletes it.
	CMulticastMDUserApiImplBase(CSelectReactor *reactor, CUdpMDUserApiLink *userApi);
	~CMulticastMDUserApiImplBase() override;

	int HandleInput() override;
	void OnTimer(int timerId) override;
	int HandleEvent(int eventId, unsigned int param, void *data) override;
	void GetIds(int *readId, int *writeId) override;

	// Program thread (through the user API); Init also on the user API's reactor thread,
	// for a receiver made from a name server's answer.
	virtual void Init();
	virtual int Join();
	virtual void Release();

	// User API reactor thread: a group record (0x3012) with the TCP session's channel, or
	// null for the TCP session's loss. The channel is read here and not kept.
	void NotifyGroupStatus(CFTDMulticastGroupInfoField *group, CChannel *channel);
	// Program threads, before the TCP request goes out.
	void SubscribeMarketData(char *ppInstrumentID[], int nCount);
	void UnSubscribeMarketData(char *ppInstrumentID[], int nCount);
	void SubscribeMarketDataByExchange(COrvexFtdcExchangeField *pExchange, int nCount);
	void UnSubscribeMarketDataByExchange(COrvexFtdcExchangeField *pExchange, int nCount);

	// This reactor's thread.
	void Clear(bool unsubscribe);
	void GetInterfaceInfo();
	void PrepareInterface(const char *tcpLocalAddress);
	void JoinMulticastGroup(const char *interfaceAddress);
	void OnIntlRtnDepthMarketData(CUdpMDPackage *record);
	void OnIntlRtnForQuoteRsp(CUdpMDPackage *record);

	// The interfaces in the order they are tried (this reactor's thread, or before Init).
	const std::vector<std::string> &GetInterfaces() const { return m_interfaces; }

private:
	struct TGroupNotice;
	void TryNextInterface();
	// A failed join step: prints its line, closes the socket (when fd is one) and goes on
	// with the next interface.
	void LeaveInterface(int fd, const char *msg, int line);
	void SetInstruments(char *ids[], int count, bool deliver);
	void SetExchanges(COrvexFtdcExchangeField *exchanges, int count, bool deliver);
	// Takes the subscription lock.
	bool IsSubscribed(const char *exchangeId, const char *instrumentId);

	CSelectReactor *m_pMulticastReactor;
	CUdpMDUserApiLink *m_pUserApi;
	int m_socket;
	struct sockaddr_in m_expectedSender;
	CUdpMDPackage m_recordPackage;
	char m_buffer[MULTICAST_RECEIVE_SIZE];
	// The subscriptions have a lock of their own, never held across a call out: a
	// market-data callback runs under the store lock and may subscribe. A mutex: a program
	// thread holds it while it adds a whole list of names.
	CSpinMutex m_subscriptionLock;
	std::map<std::string, bool> m_instruments;
	std::map<std::string, bool> m_exchanges;
	std::vector<std::string> m_interfaces;
	size_t m_nCurrentInterface;
	CFTDMulticastGroupInfoField m_group;
	// The latest group notice not yet taken by this reactor's thread; a leaf that swaps a
	// pointer.
	CSpinLock m_noticeLock;
	TGroupNotice *m_pNotice;
	bool m_bHasGroup;
	bool m_bChannelReady;
	bool m_bInitialized;
};

#endif
