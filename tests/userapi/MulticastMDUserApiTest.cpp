// The multicast market-data receiver on lo (skipped where this kernel does not deliver
// multicast there): the join, the sender check, the channel-ready notice, the filters, the
// TCP loss, a malformed group from the front, the rotation over interfaces on a clock the
// test moves, and what Release leaves behind.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "MdSubHarness.h"
#include "event/SelectReactor.h"
#include "network/Channel.h"
#include "support/ChildProcess.h"
#include "support/MulticastSender.h"
#include "support/OpenFds.h"
#include "support/WaitFor.h"
#include "userapi/MulticastMDUserApiImplBase.h"

namespace
{

const int EVENT_TEST_BARRIER = 0x7E57;

// Stands for the TCP session's channel: a datagram socket connected to a local address, so
// that its own address is that local one.
class CLocalChannel : public CChannel
{
public:
	explicit CLocalChannel(const std::string &localIp) : CChannel(CHANNEL_TYPE_STREAM, Open(localIp)) {}
	~CLocalChannel() override
	{
		if (GetId() >= 0)
			close(GetId());
	}

protected:
	int ReadImp(int, char *) override { return 0; }
	int WriteImp(int length, char *) override { return length; }
	bool AvailableImp() override { return true; }
	bool DisconnectImp() override { return true; }
	bool CheckConnectionImp() override { return true; }

private:
	static int Open(const std::string &localIp)
	{
		int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
		struct sockaddr_in address;
		memset(&address, 0, sizeof(address));
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = inet_addr(localIp.c_str());
		bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address));
		address.sin_port = htons(9);
		connect(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address));
		return fd;
	}
};

// A non-loopback IPv4 interface of this host (name and address), or false.
bool OtherInterface(std::string *name, std::string *ip)
{
	struct ifaddrs *all = nullptr;
	if (getifaddrs(&all) != 0)
		return false;
	bool found = false;
	for (struct ifaddrs *i = all; i != nullptr && !found; i = i->ifa_next) {
		if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET)
			continue;
		char text[INET_ADDRSTRLEN];
		inet_ntop(AF_INET, &reinterpret_cast<struct sockaddr_in *>(i->ifa_addr)->sin_addr, text, sizeof(text));
		if (strncmp(text, "127.", 4) == 0)
			continue;
		*name = i->ifa_name;
		*ip = text;
		found = true;
	}
	freeifaddrs(all);
	return found;
}

CFTDMulticastGroupInfoField Group(const std::string &groupIp, int port, const std::string &sourceIp)
{
	CFTDMulticastGroupInfoField group;
	memset(&group, 0, sizeof(group));
	snprintf(group.GroupIP, sizeof(group.GroupIP), "%s", groupIp.c_str());
	group.GroupPort = port;
	snprintf(group.SourceIP, sizeof(group.SourceIP), "%s", sourceIp.c_str());
	return group;
}

// The price goes in as last price and as pre-settlement price: the store keeps only the
// latter from a later record.
std::string Depth(const std::string &instrument, const std::string &exchange, const std::string &price)
{
	return DepthRecord({{"InstrumentID", instrument},
			    {"ExchangeID", exchange},
			    {"LastPrice", price},
			    {"PreSettlementPrice", price}});
}

class MulticastMDReceiver : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string why;
		if (!CMulticastSender::ProbeLoopback(&why))
			GTEST_SKIP() << why;
		m_sender.reset(new CMulticastSender("127.0.0.1", 0, CMulticastSender::RandomGroup(), "127.0.0.1"));
		ASSERT_TRUE(m_sender->IsOpen());
		m_group = Group(m_sender->GetGroup(), m_sender->GetPort(), "127.0.0.1");
		m_link.spi = &m_spi;
		m_reactor = new CSelectReactor;
		m_api = new CMulticastMDUserApiImplBase(m_reactor, &m_link);
		m_spi.onDepth = [this](const COrvexFtdcDepthMarketDataField &) {
			if (!m_reactor->IsCurrentThread())
				m_offThread++;
			if (m_subscribeFromCallback != nullptr)
				Subscribe(m_subscribeFromCallback, true);
		};
		m_api->Init();
	}
	void TearDown() override
	{
		if (m_api != nullptr)
			m_api->Release();
		EXPECT_EQ(m_offThread.load(), 0);
	}

	// Timers due at the clock's time have run, with the events they posted: the loop has
	// read the clock (it checks timers right after) before it takes the barrier.
	void Settle()
	{
		unsigned int now = static_cast<unsigned int>(m_clock.GetMonotonicMs());
		ASSERT_TRUE(WaitFor([&] { return m_reactor->GetClockTimestamp() == now; }));
		m_api->SendEvent(EVENT_TEST_BARRIER, 0, nullptr);
	}
	// The group notice with a TCP channel on localIp; the channel is gone right after, as
	// when the TCP session drops during the join.
	void Notify(const std::string &localIp = "127.0.0.1")
	{
		std::unique_ptr<CLocalChannel> channel(new CLocalChannel(localIp));
		m_api->NotifyGroupStatus(&m_group, channel.get());
	}
	// Joined on lo, and the first datagram from the sender made the channel ready.
	void JoinAndReady()
	{
		size_t notices = m_link.ReadyNotices().size();
		Notify();
		ASSERT_TRUE(WaitFor([&] { return IsMember(m_sender->GetGroup(), "lo"); }));
		ASSERT_TRUE(m_sender->Send(Depth("READY", "X", "1.000")));
		ASSERT_TRUE(WaitFor([&] { return m_link.ReadyNotices().size() == notices + 1; }));
	}
	void Subscribe(const char *instrument, bool on)
	{
		char *ids[] = {const_cast<char *>(instrument)};
		if (on)
			m_api->SubscribeMarketData(ids, 1);
		else
			m_api->UnSubscribeMarketData(ids, 1);
	}
	void SubscribeExchange(const char *exchange, bool on)
	{
		COrvexFtdcExchangeField record;
		memset(&record, 0, sizeof(record));
		snprintf(record.ExchangeID, sizeof(record.ExchangeID), "%s", exchange);
		if (on)
			m_api->SubscribeMarketDataByExchange(&record, 1);
		else
			m_api->UnSubscribeMarketDataByExchange(&record, 1);
	}
	// Sends a record and waits until the store holds its price; whether it was delivered
	// is then known.
	bool SendAndStore(const std::string &instrument, const std::string &exchange, double price)
	{
		char text[32];
		snprintf(text, sizeof(text), "%.3f", price);
		if (!m_sender->Send(Depth(instrument, exchange, text)))
			return false;
		return WaitFor([&] {
			CFTDDepthMarketDataField stored;
			return m_link.Stored(instrument.c_str(), &stored) && stored.PreSettlementPrice == price;
		});
	}

	CHandClock m_clock;
	std::unique_ptr<CMulticastSender> m_sender;
	CFTDMulticastGroupInfoField m_group;
	CTestLink m_link;
	CRecordingMdSpi m_spi;
	CSelectReactor *m_reactor = nullptr;
	CMulticastMDUserApiImplBase *m_api = nullptr;
	std::atomic<int> m_offThread{0};
	// Subscribed from inside every delivery (as a program's callback may do), when set.
	const char *m_subscribeFromCallback = nullptr;
};

TEST_F(MulticastMDReceiver, FirstDatagramFromTheSenderOnlyRaisesChannelReady)
{
	Subscribe("READY", true);
	JoinAndReady();
	std::vector<CFTDMulticastGroupInfoField> notices = m_link.ReadyNotices();
	ASSERT_EQ(notices.size(), 1u);
	EXPECT_STREQ(notices[0].GroupIP, m_sender->GetGroup().c_str());
	EXPECT_EQ(notices[0].GroupPort, m_sender->GetPort());
	EXPECT_STREQ(notices[0].SourceIP, "127.0.0.1");

	ASSERT_TRUE(SendAndStore("READY", "X", 2.0));
	std::vector<COrvexFtdcDepthMarketDataField> delivered = m_spi.DepthOf("READY");
	ASSERT_EQ(delivered.size(), 1u) << "the first datagram is not read";
	EXPECT_EQ(delivered[0].LastPrice, 2.0);
	EXPECT_EQ(m_link.ReadyNotices().size(), 1u);
}

TEST_F(MulticastMDReceiver, OtherSendersPortMismatchAndHeartbeatsAreIgnored)
{
	JoinAndReady();
	Subscribe("IF2601", true);
	Subscribe("", true);
	CMulticastSender otherPort("127.0.0.1", 0, m_sender->GetGroup(), "127.0.0.1");
	CMulticastSender otherAddress("127.0.0.2", m_sender->GetPort(), m_sender->GetGroup(), "127.0.0.1");
	ASSERT_TRUE(otherPort.IsOpen());
	ASSERT_TRUE(otherAddress.IsOpen());
	ASSERT_TRUE(otherPort.Send(Depth("IF2601", "CFFEX", "5.000"), m_sender->GetPort()));
	ASSERT_TRUE(otherAddress.Send(Depth("IF2601", "CFFEX", "6.000")));
	ASSERT_TRUE(m_sender->Send("`~"));
	ASSERT_TRUE(SendAndStore("IF2601", "CFFEX", 7.0));
	std::vector<COrvexFtdcDepthMarketDataField> delivered = m_spi.DepthOf("IF2601");
	ASSERT_EQ(delivered.size(), 1u);
	EXPECT_EQ(delivered[0].LastPrice, 7.0);
	EXPECT_EQ(m_link.StoredCount(), 1u) << "nothing but the last record was read";
}

TEST_F(MulticastMDReceiver, FiltersDeliverSubscribedInstrumentsAndExchangesWhileTheStoreAlwaysUpdates)
{
	JoinAndReady();
	char *none[] = {const_cast<char *>("zn2601")};
	m_api->SubscribeMarketData(none, 0);
	ASSERT_TRUE(SendAndStore("zn2601", "SHFE", 1.0));
	ASSERT_TRUE(SendAndStore("IF2601", "CFFEX", 1.0));
	EXPECT_EQ(m_spi.DepthCount(), 0u);

	SubscribeExchange("SHFE", true);
	ASSERT_TRUE(SendAndStore("zn2601", "SHFE", 2.0));
	ASSERT_TRUE(SendAndStore("IF2601", "CFFEX", 2.0));
	EXPECT_EQ(m_spi.DepthOf("zn2601").size(), 1u);
	EXPECT_EQ(m_spi.DepthOf("IF2601").size(), 0u);

	Subscribe("IF2601", true);
	ASSERT_TRUE(SendAndStore("IF2601", "CFFEX", 3.0));
	EXPECT_EQ(m_spi.DepthOf("IF2601").size(), 1u);

	// The exchange keeps the instrument deliverable after the instrument is dropped.
	SubscribeExchange("CFFEX", true);
	Subscribe("IF2601", false);
	ASSERT_TRUE(SendAndStore("IF2601", "CFFEX", 4.0));
	EXPECT_EQ(m_spi.DepthOf("IF2601").size(), 2u);
	SubscribeExchange("CFFEX", false);
	ASSERT_TRUE(SendAndStore("IF2601", "CFFEX", 5.0));
	EXPECT_EQ(m_spi.DepthOf("IF2601").size(), 2u);

	// Quote-request notices pass the same filters.
	ASSERT_TRUE(m_sender->Send(QuoteRecord("IF2601", "CFFEX")));
	ASSERT_TRUE(m_sender->Send(QuoteRecord("zn2601", "SHFE")));
	ASSERT_TRUE(WaitFor([&] { return m_spi.QuoteCount() == 1; }));
	Settle();
	ASSERT_EQ(m_spi.QuoteCount(), 1u);
	EXPECT_STREQ(m_spi.quotes[0].InstrumentID, "zn2601");
}

TEST_F(MulticastMDReceiver, CallbackMaySubscribeWhileTheStoreLockIsHeld)
{
	m_subscribeFromCallback = "cu2601";
	Subscribe("IF2601", true);
	JoinAndReady();
	ASSERT_TRUE(SendAndStore("IF2601", "CFFEX", 1.0));
	ASSERT_TRUE(SendAndStore("cu2601", "SHFE", 1.0));
	EXPECT_EQ(m_spi.DepthOf("IF2601").size(), 1u);
	EXPECT_EQ(m_spi.DepthOf("cu2601").size(), 1u);
}

TEST_F(MulticastMDReceiver, TcpLossStopsDeliveryUntilSubscribedAgain)
{
	Subscribe("IF2601", true);
	JoinAndReady();
	ASSERT_TRUE(SendAndStore("IF2601", "CFFEX", 1.0));
	ASSERT_EQ(m_spi.DepthOf("IF2601").size(), 1u);

	m_api->NotifyGroupStatus(nullptr, nullptr);
	ASSERT_TRUE(WaitFor([&] { return MemberDevices(m_sender->GetGroup()).empty(); }));

	// The next login brings the group again; the subscription is not back.
	JoinAndReady();
	ASSERT_TRUE(SendAndStore("IF2601", "CFFEX", 2.0));
	EXPECT_EQ(m_spi.DepthOf("IF2601").size(), 1u);
	Subscribe("IF2601", true);
	ASSERT_TRUE(SendAndStore("IF2601", "CFFEX", 3.0));
	EXPECT_EQ(m_spi.DepthOf("IF2601").size(), 2u);
}

TEST_F(MulticastMDReceiver, TcpInterfaceIsTriedFirstThenOneEveryTenSecondsThenAPause)
{
	std::string device;
	std::string ip;
	if (!OtherInterface(&device, &ip))
		GTEST_SKIP() << "no IPv4 interface besides lo";
	// A sender nobody is told of: no interface ever hears it, so the rotation never ends.
	m_group = Group(m_sender->GetGroup(), m_sender->GetPort(), "127.0.0.9");
	Notify(ip);
	const std::string group = m_sender->GetGroup();
	ASSERT_TRUE(WaitFor([&] { return IsMember(group, device); }));
	EXPECT_FALSE(IsMember(group, "lo"));
	m_clock.Advance(MULTICAST_JOIN_WAIT_MS - 1);
	Settle();
	EXPECT_TRUE(IsMember(group, device));

	// Every listed interface once, each for ten seconds, the TCP one not again.
	std::vector<std::string> devices = {device};
	for (size_t i = 1; i < m_api->GetInterfaces().size(); i++) {
		m_clock.Advance(MULTICAST_JOIN_WAIT_MS);
		std::string next;
		ASSERT_TRUE(WaitFor([&] {
			std::vector<std::string> now = MemberDevices(group);
			if (now.size() != 1 || now[0] == devices.back())
				return false;
			next = now[0];
			return true;
		}));
		devices.push_back(next);
	}
	EXPECT_EQ(std::count(devices.begin(), devices.end(), device), 1);
	// After the last one a pause of five seconds (the last join stays until the next one),
	// then the first again.
	m_clock.Advance(MULTICAST_JOIN_WAIT_MS);
	Settle();
	m_clock.Advance(MULTICAST_ROUND_PAUSE_MS - 1);
	Settle();
	EXPECT_EQ(MemberDevices(group), std::vector<std::string>{devices.back()});
	m_clock.Advance(1);
	ASSERT_TRUE(WaitFor([&] { return IsMember(group, device); }));
}

TEST(MulticastMDReceiverAlone, MalformedGroupFromTheFrontDoesNotEndTheProcess)
{
	ChildResult result = RunInChild([] {
		CTestLink link;
		CSelectReactor *reactor = new CSelectReactor;
		CMulticastMDUserApiImplBase *api = new CMulticastMDUserApiImplBase(reactor, &link);
		api->Init();
		// Not an address at all, and an address of no interface here: the bind fails.
		for (const char *address : {"999.1.1.1", "10.255.254.253"}) {
			CFTDMulticastGroupInfoField group = Group(address, 40000, "127.0.0.1");
			api->NotifyGroupStatus(&group, nullptr);
			for (int i = 0; i < 40; i++)
				api->SendEvent(EVENT_TEST_BARRIER, 0, nullptr);
		}
		api->Release();
	});
	EXPECT_FALSE(result.Failed()) << result.out;
	EXPECT_NE(result.out.find("RuntimeError:Bind Local Interface Failed in line 306 of file "), std::string::npos)
		<< result.out;
}

TEST(MulticastMDReceiverAlone, ReleaseLeavesNoDescriptorAndNoThread)
{
	std::string why;
	if (!CMulticastSender::ProbeLoopback(&why))
		GTEST_SKIP() << why;
	auto joinAndRelease = [] {
		CMulticastSender sender("127.0.0.1", 0, CMulticastSender::RandomGroup(), "127.0.0.1");
		CTestLink link;
		CSelectReactor *reactor = new CSelectReactor;
		CMulticastMDUserApiImplBase *api = new CMulticastMDUserApiImplBase(reactor, &link);
		api->Init();
		CLocalChannel channel("127.0.0.1");
		CFTDMulticastGroupInfoField group = Group(sender.GetGroup(), sender.GetPort(), "127.0.0.1");
		api->NotifyGroupStatus(&group, &channel);
		ASSERT_TRUE(WaitFor([&] { return IsMember(sender.GetGroup(), "lo"); }));
		api->Release();
		EXPECT_TRUE(MemberDevices(sender.GetGroup()).empty());
	};
	// A first round lets a sanitizer runtime start the helper threads it keeps for good.
	joinAndRelease();
	int fds = CountOpenFds();
	int threads = CountThreads();
	joinAndRelease();
	EXPECT_EQ(CountOpenFds(), fds);
	EXPECT_TRUE(WaitForThreadsAtMost(threads)) << CountThreads() << " threads, " << threads << " before";
}

} // namespace
