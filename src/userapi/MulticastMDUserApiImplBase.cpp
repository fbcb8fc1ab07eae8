/*
 * Runs the multicast receiver on its own reactor. A group notice from the TCP side crosses threads
 * through a locked pointer slot plus an event; this reactor then tries the local interfaces in
 * order, joining the group on each under a one-shot wait. The first datagram from the expected
 * sender marks the channel ready; later ones are parsed, depth records merged into the store and
 * delivered when subscribed. Reaching the list's end pauses, then restarts; losing the group
 * closes the socket and turns every subscription flag off.
 */
#include "userapi/MulticastMDUserApiImplBase.h"

#include <arpa/inet.h>
#include <errno.h>
#include <net/if.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "OrvexFtdcUserApi.h"
#include "event/SelectReactor.h"
#include "network/Channel.h"
#include "userapi/UdpMDUserApiImplBase.h"
#include "userapi/UdpMDUserApiLink.h"
#include "utility/TestHooks.h"

namespace
{

const int INTERFACE_CONF_SIZE = 1280;
const int RECEIVE_BUFFER_BYTES = 0x100000;
// Key cuts subscription names to these lengths, so two instrument ids that differ only after
// character 30 share one flag.
const size_t INSTRUMENT_KEY_LENGTH = 30;
const size_t EXCHANGE_KEY_LENGTH = 8;

// Dotted text of an IPv4 address, at most 15 characters; empty when it cannot be made.
std::string Dotted(const struct in_addr &address)
{
	char text[INET_ADDRSTRLEN];
	if (inet_ntop(AF_INET, &address, text, sizeof(text)) == nullptr)
		return std::string();
	return std::string(text);
}

// At most length characters, stopping at the first NUL; a null text gives the empty key, so
// Key("ABC", 8) is "ABC".
std::string Key(const char *text, size_t length)
{
	return text != nullptr ? std::string(text, strnlen(text, length)) : std::string();
}

// The destination needs 16 bytes; the source need not be terminated within its first 15
// characters.
void CopyAddressText(char *to, const char *from)
{
	// Each address text keeps at most 15 characters.
	size_t length = strnlen(from, 15);
	memcpy(to, from, length);
	to[length] = '\0';
}

void PrintRuntimeError(const char *msg, int line)
{
	printf("RuntimeError:%s in line %d of file %s\n", msg, line, __FILE__);
	fflush(stdout);
}

} // namespace

// The group of the latest notice and the TCP local address read with it, handed from the
// user API's thread to this reactor's thread.
struct CMulticastMDUserApiImplBase::TGroupNotice
{
	CFTDMulticastGroupInfoField group;
	char localAddress[16];
};

CMulticastMDUserApiImplBase::CMulticastMDUserApiImplBase(CSelectReactor *reactor, CUdpMDUserApiLink *userApi)
	: CEventHandler(reactor), m_pMulticastReactor(reactor), m_pUserApi(userApi), m_socket(-1), m_nCurrentInterface(0),
	  m_pNotice(nullptr), m_bHasGroup(false), m_bChannelReady(false), m_bInitialized(false)
{
	memset(&m_expectedSender, 0, sizeof(m_expectedSender));
	memset(&m_group, 0, sizeof(m_group));
	memset(m_buffer, 0, sizeof(m_buffer));
}

CMulticastMDUserApiImplBase::~CMulticastMDUserApiImplBase()
{
	if (m_socket >= 0)
		close(m_socket);
	delete m_pNotice;
}

void CMulticastMDUserApiImplBase::Init()
{
	if (m_bInitialized)
		return;
	m_bInitialized = true;
	GetInterfaceInfo();
	// Before the thread starts: the handler list belongs to the loop once it runs.
	m_pReactor->RegisterIO(this);
	m_pMulticastReactor->Create();
}

int CMulticastMDUserApiImplBase::Join()
{
	// 0 when never initialised or when called on the receiver's own thread, which would wait for
	// itself; otherwise 1 when the reactor's Join succeeds.
	if (!m_bInitialized || m_pMulticastReactor->IsCurrentThread())
		return 0;
	return m_pMulticastReactor->Join() ? 1 : 0;
}

void CMulticastMDUserApiImplBase::Release()
{
	// Kept in a local because the member cannot be read after delete this; Stop and Join finish
	// the loop first, so neither object is deleted while it runs.
	CSelectReactor *reactor = m_pMulticastReactor;
	if (m_bInitialized) {
		reactor->Stop(0);
		reactor->Join();
	}
	delete this;
	delete reactor;
}

void CMulticastMDUserApiImplBase::GetIds(int *readId, int *writeId)
{
	// 0 rather than -1 without a socket: a negative id would have us called on every pass.
	*readId = m_socket >= 0 ? m_socket : 0;
	*writeId = 0;
}

void CMulticastMDUserApiImplBase::NotifyGroupStatus(CFTDMulticastGroupInfoField *group, CChannel *channel)
{
	// Null means the TCP session is lost: only the event is posted and no notice is made.
	if (group == nullptr) {
		PostEvent(EVENT_MULTICAST_GROUP_LOST, 0, nullptr);
		return;
	}
	TGroupNotice *notice = new TGroupNotice;
	memset(notice, 0, sizeof(*notice));
	CopyAddressText(notice->group.GroupIP, group->GroupIP);
	CopyAddressText(notice->group.SourceIP, group->SourceIP);
	notice->group.GroupPort = group->GroupPort;
	// Read now, on the thread that owns the channel: it may be gone by the time the
	// receiver's thread runs.
	strcpy(notice->localAddress, "0.0.0.0");
	struct sockaddr_in local;
	socklen_t length = sizeof(local);
	if (channel != nullptr &&
	    getsockname(channel->GetId(), reinterpret_cast<struct sockaddr *>(&local), &length) == 0 &&
	    local.sin_family == AF_INET) {
		std::string text = Dotted(local.sin_addr);
		if (!text.empty())
			CopyAddressText(notice->localAddress, text.c_str());
	}
	// The latest notice wins; the event only says that one is waiting.
	TGroupNotice *old;
	{
		CLockGuard guard(m_noticeLock);
		old = m_pNotice;
		m_pNotice = notice;
	}
	// Freed outside the lock so the lock covers only the swap; a notice the reactor had not yet
	// taken is simply replaced.
	delete old;
	PostEvent(EVENT_MULTICAST_NEW_GROUP, 0, nullptr);
}

int CMulticastMDUserApiImplBase::HandleEvent(int eventId, unsigned int, void *)
{
	switch (eventId) {
	case EVENT_MULTICAST_NEW_GROUP: {
		TGroupNotice *notice;
		{
			CLockGuard guard(m_noticeLock);
			// Taking the pointer empties the slot, so when two notices were coalesced into one,
			// the second event finds null and stops.
			notice = m_pNotice;
			m_pNotice = nullptr;
		}
		if (notice == nullptr)
			return 0;
		// The old group's wait must not move the new round on.
		Clear(false);
		m_group = notice->group;
		m_bHasGroup = true;
		// Puts the TCP connection's local address first in the list and restarts the round at
		// index 0.
		PrepareInterface(notice->localAddress);
		delete notice;
		PostEvent(EVENT_MULTICAST_NEXT_INTERFACE, 0, nullptr);
		return 0;
	}
	case EVENT_MULTICAST_GROUP_LOST:
		m_bHasGroup = false;
		Clear(true);
		return 0;
	case EVENT_MULTICAST_NEXT_INTERFACE:
		// A round still queued when the group was lost ends here.
		if (m_bHasGroup)
			TryNextInterface();
		return 0;
	default:
		return 0;
	}
}

void CMulticastMDUserApiImplBase::TryNextInterface()
{
	// With three interfaces, indices 0, 1 and 2 are tried; the fourth call resets to 0 and waits
	// 5000 ms before the round starts again.
	if (m_nCurrentInterface >= m_interfaces.size()) {
		m_nCurrentInterface = 0;
		m_bChannelReady = false;
		SetTimer(TIMER_MULTICAST_JOIN, MULTICAST_ROUND_PAUSE_MS);
		return;
	}
	// Post-increment: the next call tries the following interface whether this join succeeds or
	// not.
	std::string address = m_interfaces[m_nCurrentInterface++];
	JoinMulticastGroup(address.c_str());
}

void CMulticastMDUserApiImplBase::OnTimer(int timerId)
{
	if (timerId != TIMER_MULTICAST_JOIN)
		return;
	// The foundation's timers repeat: this one fires once.
	KillTimer(TIMER_MULTICAST_JOIN);
	// m_bChannelReady, set by the sender's first datagram, ends the rounds; otherwise the next
	// interface is tried, which after the round's pause is the first again.
	if (!m_bChannelReady)
		PostEvent(EVENT_MULTICAST_NEXT_INTERFACE, 0, nullptr);
}

void CMulticastMDUserApiImplBase::GetInterfaceInfo()
{
	m_interfaces.clear();
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	if (fd < 0)
		return;
	alignas(struct ifreq) char buffer[INTERFACE_CONF_SIZE];
	memset(buffer, 0, sizeof(buffer));
	struct ifconf conf;
	conf.ifc_len = sizeof(buffer);
	conf.ifc_buf = buffer;
	if (ioctl(fd, SIOCGIFCONF, &conf) == 0) {
		int count = conf.ifc_len / static_cast<int>(sizeof(struct ifreq));
		for (int i = 0; i < count; i++) {
			struct ifreq entry = conf.ifc_req[i];
			// Entries with no family, or whose address SIOCGIFADDR cannot read, are skipped; the
			// ioctl rewrites ifr_addr in the copy.
			if (entry.ifr_addr.sa_family == 0 || ioctl(fd, SIOCGIFADDR, &entry) != 0)
				continue;
			struct sockaddr_in address;
			memcpy(&address, &entry.ifr_addr, sizeof(address));
			m_interfaces.push_back(Dotted(address.sin_addr));
		}
	}
	close(fd);
}

void CMulticastMDUserApiImplBase::PrepareInterface(const char *tcpLocalAddress)
{
	std::string local(tcpLocalAddress);
	// The local address is removed where it was and put first, so it is tried once: A, B, C with
	// local B becomes B, A, C; an address not in the list is prepended.
	auto found = std::find(m_interfaces.begin(), m_interfaces.end(), local);
	if (found != m_interfaces.end())
		m_interfaces.erase(found);
	m_interfaces.insert(m_interfaces.begin(), local);
	m_nCurrentInterface = 0;
}

void CMulticastMDUserApiImplBase::JoinMulticastGroup(const char *interfaceAddress)
{
	Clear(false);
	// Group information from the front leads here: no failure of these steps may stop the
	// program.
	int fd = g_pMulticastSocket(AF_INET, SOCK_DGRAM, 0);
	if (fd < 0) {
		LeaveInterface(fd, "Create Socket Failed", 262);
		return;
	}
	int on = 1;
	setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
	long receiveBytes = RECEIVE_BUFFER_BYTES;
	setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBytes, sizeof(receiveBytes));
	int nonBlocking = 1;
	// Retried only after EINTR; non-blocking, so recvfrom in HandleInput never stalls the reactor.
	while (g_pMulticastIoctl(fd, FIONBIO, &nonBlocking) != 0) {
		if (errno != EINTR) {
			LeaveInterface(fd, "Can not set FIONBIO for socket", 291);
			return;
		}
	}
	struct sockaddr_in group;
	memset(&group, 0, sizeof(group));
	group.sin_family = AF_INET;
	group.sin_port = htons(static_cast<uint16_t>(m_group.GroupPort));
	group.sin_addr.s_addr = inet_addr(m_group.GroupIP);
	if (bind(fd, reinterpret_cast<struct sockaddr *>(&group), sizeof(group)) != 0) {
		LeaveInterface(fd, "Bind Local Interface Failed", 306);
		return;
	}
	struct ip_mreq membership;
	memset(&membership, 0, sizeof(membership));
	membership.imr_multiaddr.s_addr = inet_addr(m_group.GroupIP);
	membership.imr_interface.s_addr = inet_addr(interfaceAddress);
	// A refused membership skips the printed message of the other failures but still moves on to
	// the next interface.
	if (setsockopt(fd, IPPROTO_IP, IP_ADD_MEMBERSHIP, &membership, sizeof(membership)) != 0) {
		close(fd);
		PostEvent(EVENT_MULTICAST_NEXT_INTERFACE, 0, nullptr);
		return;
	}
	// Zeroed in full because HandleInput compares the whole sockaddr_in byte for byte, padding
	// included; the sender must also use the group port as its source port.
	memset(&m_expectedSender, 0, sizeof(m_expectedSender));
	m_expectedSender.sin_family = AF_INET;
	m_expectedSender.sin_port = htons(static_cast<uint16_t>(m_group.GroupPort));
	m_expectedSender.sin_addr.s_addr = inet_addr(m_group.SourceIP);
	m_socket = fd;
	SetTimer(TIMER_MULTICAST_JOIN, MULTICAST_JOIN_WAIT_MS);
}

void CMulticastMDUserApiImplBase::LeaveInterface(int fd, const char *msg, int line)
{
	PrintRuntimeError(msg, line);
	if (fd >= 0)
		close(fd);
	PostEvent(EVENT_MULTICAST_NEXT_INTERFACE, 0, nullptr);
}

void CMulticastMDUserApiImplBase::Clear(bool unsubscribe)
{
	m_bChannelReady = false;
	KillTimer(TIMER_MULTICAST_JOIN);
	if (m_socket >= 0) {
		close(m_socket);
		m_socket = -1;
	}
	if (!unsubscribe)
		return;
	CLockGuard guard(m_subscriptionLock);
	for (auto &entry : m_instruments)
		entry.second = false;
	for (auto &entry : m_exchanges)
		entry.second = false;
}

int CMulticastMDUserApiImplBase::HandleInput()
{
	if (m_socket < 0)
		return 0;
	struct sockaddr_in sender;
	memset(&sender, 0, sizeof(sender));
	socklen_t senderLength = sizeof(sender);
	ssize_t received = recvfrom(m_socket, m_buffer, sizeof(m_buffer), 0, reinterpret_cast<struct sockaddr *>(&sender),
				    &senderLength);
	if (received <= 0)
		return 0;
	// Only a datagram whose address matches the expected sender exactly counts; anything else, a
	// different address length included, is dropped.
	if (senderLength != sizeof(sender) || memcmp(&sender, &m_expectedSender, sizeof(sender)) != 0)
		return 0;
	// The first matching datagram only signals readiness and is not parsed; the set flag also
	// stops the join wait from moving on.
	if (!m_bChannelReady) {
		m_bChannelReady = true;
		m_pUserApi->NotifyMulticastChannelReady(&m_group);
		return 0;
	}
	if (received == 2)
		return 0;
	// The package views m_buffer, so a record is valid only until the next recvfrom overwrites it;
	// other kinds, 0 included, are ignored below.
	m_recordPackage.SetData(m_buffer, static_cast<int>(received));
	switch (m_recordPackage.GetTID()) {
	case UDPMD_TID_MARKET_DATA:
		OnIntlRtnDepthMarketData(&m_recordPackage);
		break;
	case UDPMD_TID_FOR_QUOTE_RSP:
		OnIntlRtnForQuoteRsp(&m_recordPackage);
		break;
	default:
		break;
	}
	return 0;
}

bool CMulticastMDUserApiImplBase::IsSubscribed(const char *exchangeId, const char *instrumentId)
{
	CLockGuard guard(m_subscriptionLock);
	// An exchange flag set to true wins; otherwise the instrument's flag decides, so an instrument
	// subscribed by name is delivered even when its exchange was unsubscribed.
	auto exchange = m_exchanges.find(Key(exchangeId, EXCHANGE_KEY_LENGTH));
	if (exchange != m_exchanges.end() && exchange->second)
		return true;
	auto instrument = m_instruments.find(Key(instrumentId, INSTRUMENT_KEY_LENGTH));
	return instrument != m_instruments.end() && instrument->second;
}

void CMulticastMDUserApiImplBase::OnIntlRtnDepthMarketData(CUdpMDPackage *record)
{
	CFTDDepthMarketDataField data;
	memset(&data, 0, sizeof(data));
	unsigned int sequenceNo = 0;
	// A record that cannot be read is not stored: it would put its garbage in the store.
	if (record->getMarketData(sequenceNo, &data) != 0)
		return;
	// The store lock covers the merge and the callback, with IsSubscribed taking the subscription
	// lock inside it; every readable record is merged, subscribed or not.
	CLockGuard guard(m_pUserApi->GetStoreLock());
	CUdpMDUserApiImplBase::MergeDepthRecord(m_pUserApi->GetDepthStore(), &data);
	COrvexFtdcUserSpi *spi = m_pUserApi->GetSpi();
	if (spi != nullptr && IsSubscribed(data.ExchangeID, data.InstrumentID))
		spi->OnRtnDepthMarketData(reinterpret_cast<COrvexFtdcDepthMarketDataField *>(&data));
}

void CMulticastMDUserApiImplBase::OnIntlRtnForQuoteRsp(CUdpMDPackage *record)
{
	CFTDForQuoteRspField data;
	memset(&data, 0, sizeof(data));
	if (record->getForQuoteRsp(&data) != 0)
		return;
	CLockGuard guard(m_pUserApi->GetStoreLock());
	COrvexFtdcUserSpi *spi = m_pUserApi->GetSpi();
	if (spi != nullptr && IsSubscribed(data.ExchangeID, data.InstrumentID))
		spi->OnRtnForQuoteRsp(reinterpret_cast<COrvexFtdcForQuoteRspField *>(&data));
}

void CMulticastMDUserApiImplBase::SetInstruments(char *ids[], int count, bool deliver)
{
	if (count < 1 || ids == nullptr)
		return;
	CLockGuard guard(m_subscriptionLock);
	for (int i = 0; i < count; i++)
		m_instruments[Key(ids[i], INSTRUMENT_KEY_LENGTH)] = deliver;
}

void CMulticastMDUserApiImplBase::SetExchanges(COrvexFtdcExchangeField *exchanges, int count, bool deliver)
{
	if (count < 1 || exchanges == nullptr)
		return;
	CLockGuard guard(m_subscriptionLock);
	for (int i = 0; i < count; i++)
		m_exchanges[Key(exchanges[i].ExchangeID, EXCHANGE_KEY_LENGTH)] = deliver;
}

void CMulticastMDUserApiImplBase::SubscribeMarketData(char *ppInstrumentID[], int nCount)
{
	SetInstruments(ppInstrumentID, nCount, true);
}

void CMulticastMDUserApiImplBase::UnSubscribeMarketData(char *ppInstrumentID[], int nCount)
{
	SetInstruments(ppInstrumentID, nCount, false);
}

void CMulticastMDUserApiImplBase::SubscribeMarketDataByExchange(COrvexFtdcExchangeField *pExchange, int nCount)
{
	SetExchanges(pExchange, nCount, true);
}

void CMulticastMDUserApiImplBase::UnSubscribeMarketDataByExchange(COrvexFtdcExchangeField *pExchange, int nCount)
{
	SetExchanges(pExchange, nCount, false);
}
