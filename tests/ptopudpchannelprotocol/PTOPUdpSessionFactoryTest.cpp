#include <arpa/inet.h>
#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/StdoutCapture.h"
#include "support/UdpPeer.h"
#include "support/UdpTestSupport.h"
#include "ftddata/FtdData.h"
#include "network/Channel.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "ptopudpchannelprotocol/PTOPUdpConnecterManager.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionFactory.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionListener.h"
#include "ptopudpnetwork/PTOPUdpServer.h"
#include "support/OpenFds.h"
#include "utility/TestHooks.h"
#include "udpmdprotocol/UdpMDPackage.h"
#include "udpmdprotocol/UdpMDSession.h"
#include "udpmdprotocol/UdpMDSessionCallback.h"
#include "utility/TestHooks.h"

namespace {

// The market-data side of a UDP sub-API, reduced to what the tests watch: it builds
// market-data sessions with the heartbeat off and keeps what they deliver.
class CTestFactory : public CPTOPUdpSessionFactory, public CUdpMDSessionCallback
{
public:
	CTestFactory(CReactor *reactor, int maxSessions) : CPTOPUdpSessionFactory(reactor, maxSessions) {}

	CPTOPUdpSession *CreateSession(CChannel *channel, bool fromListener) override
	{
		std::lock_guard<std::mutex> guard(mutex);
		creates++;
		listenerFlags.push_back(fromListener);
		if (refuseNext) {
			refuseNext = false;
			return nullptr;
		}
		CUdpMDSession *session = new CUdpMDSession(GetReactor(), channel);
		session->RegisterPackageHandler(this);
		session->EnableHeartbeat(false);
		return session;
	}
	void OnSessionConnected(CPTOPUdpSession *session) override
	{
		CPTOPUdpSessionFactory::OnSessionConnected(session);
		std::lock_guard<std::mutex> guard(mutex);
		connected.push_back(session->GetSessionID());
	}
	void OnSessionDisconnected(CPTOPUdpSession *session, int reason) override
	{
		CPTOPUdpSessionFactory::OnSessionDisconnected(session, reason);
		std::lock_guard<std::mutex> guard(mutex);
		reasons.push_back(reason);
	}
	int HandlePackage(CUdpMDPackage *record, CUdpMDSession *) override
	{
		std::lock_guard<std::mutex> guard(mutex);
		tids.push_back(record->GetTID());
		if (record->GetTID() == 0xF101) {
			CFTDDepthMarketDataField d;
			memset(&d, 0, sizeof(d));
			unsigned int no = 0;
			record->getMarketData(no, &d);
			instruments.push_back(d.InstrumentID);
		}
		return 0;
	}

	size_t Connected()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return connected.size();
	}
	size_t Lost()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return reasons.size();
	}
	int Creates()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return creates;
	}

	std::mutex mutex;
	int creates = 0;
	bool refuseNext = false;
	std::vector<bool> listenerFlags;
	std::vector<unsigned int> connected;
	std::vector<int> reasons;
	std::vector<int> tids;
	std::vector<std::string> instruments;
};

class PTOPUdpSessionFactory : public ::testing::Test
{
protected:
	void SetUp() override { Build(1); }
	void Build(int maxSessions)
	{
		CClockScope scope(&clock);
		reactor.reset(new CSelectReactor());
		factory.reset(new CTestFactory(reactor.get(), maxSessions));
		reactor->Create();
	}
	void TearDown() override
	{
		StopReactor();
		factory.reset();
		reactor.reset();
		g_pHostResolver = nullptr;
	}
	void StopReactor()
	{
		if (reactorStopped)
			return;
		reactor->Stop(0);
		reactor->Join();
		reactorStopped = true;
	}
	// Lets the manager's loop take everything queued so far and run a few passes on the
	// current test time.
	void Settle()
	{
		for (int i = 0; i < 2; i++) {
			factory->GetManager()->SendEvent(nullptr, 0x7777, 0, nullptr);
			std::this_thread::sleep_for(std::chrono::milliseconds(10));
		}
	}
	void Advance(unsigned long long ms)
	{
		clock.Advance(ms);
		Settle();
	}
	// Connects to the feed and has the feed learn the session's address from a login.
	void ConnectFeed()
	{
		factory->RegisterConnecter(feed.Location().c_str());
		ASSERT_TRUE(factory->Start());
		ASSERT_TRUE(WaitFor([this] { return factory->Connected() == 1; }));
		IntroduceSession(0);
	}
	// Has the feed learn the address of the n-th session connected (from 0) from a login.
	void IntroduceSession(size_t n)
	{
		unsigned int id;
		{
			std::lock_guard<std::mutex> guard(factory->mutex);
			ASSERT_LT(n, factory->connected.size());
			id = factory->connected[n];
		}
		CPTOPUdpSession *session = factory->GetSession(id);
		ASSERT_NE(session, nullptr);
		std::unique_ptr<CUdpMDPackage> login(CUdpMDPackage::CreatePackage(0));
		login->makeUserLogin(123);
		ASSERT_EQ(session->GetChannel()->Write(login->Length(), login->Address()), login->Length());
		std::string got;
		ASSERT_TRUE(feed.Receive(&got));
		EXPECT_EQ(got, "`0x00003000123~");
	}

	CManualClock clock;
	std::unique_ptr<CSelectReactor> reactor;
	std::unique_ptr<CTestFactory> factory;
	bool reactorStopped = false;
	CUdpPeer feed;
};

TEST_F(PTOPUdpSessionFactory, FirstChannelOpensAtOnceAndCarriesTheFeed)
{
	ConnectFeed();
	// A stranger's datagram ahead of the feed's neither stalls it nor ends the session.
	CUdpPeer stranger;
	stranger.SendTo(feed.LastSender(), "`9^STRAY^~");
	feed.Reply("`1^IF2401^3500.000^~");
	feed.Reply("#~"); // two bytes: a heartbeat, never a record
	feed.Reply("`0x00003001" "5~");
	ASSERT_TRUE(WaitFor([this] {
		std::lock_guard<std::mutex> guard(factory->mutex);
		return factory->tids.size() == 2;
	}));
	std::lock_guard<std::mutex> guard(factory->mutex);
	EXPECT_EQ(factory->tids, (std::vector<int>{0xF101, 0x3001}));
	EXPECT_EQ(factory->instruments, std::vector<std::string>{"IF2401"});
	EXPECT_EQ(factory->listenerFlags, std::vector<bool>{false});
	EXPECT_TRUE(factory->reasons.empty());
}

TEST_F(PTOPUdpSessionFactory, NoSecondChannelWhileTheSessionLives)
{
	ConnectFeed();
	Advance(5000);
	EXPECT_EQ(factory->Creates(), 1);
	EXPECT_EQ(factory->GetSessionCount(), 1);
}

TEST_F(PTOPUdpSessionFactory, LostSessionIsReplacedOneSecondLater)
{
	ConnectFeed();
	unsigned int first = factory->connected[0];
	feed.Reply(""); // an empty datagram: the channel is lost
	ASSERT_TRUE(WaitFor([this] { return factory->Lost() == 1; }));
	EXPECT_EQ(factory->reasons[0], 0x1001);
	EXPECT_EQ(factory->GetSession(first), nullptr);
	Settle();
	Advance(999);
	EXPECT_EQ(factory->Connected(), 1u);
	clock.Advance(1);
	ASSERT_TRUE(WaitFor([this] { return factory->Connected() == 2; }));
	EXPECT_NE(factory->GetSession(factory->connected[1]), nullptr);
}

// The feed ends each session (an empty datagram) after it lived the given time on the test
// clock: one that lived the connect interval is replaced at once, one lost sooner on the
// connecter's tick, so that a feed ending every session as it opens, even right after a
// prompt reopen, gets a channel a second and not a busy loop.
TEST_F(PTOPUdpSessionFactory, LostSessionIsReplacedAtOnceOnlyWhenItLivedTheConnectInterval)
{
	struct
	{
		unsigned long long livedMs;
		bool atOnce;
	} cases[] = {{1000, true}, {0, false}, {5000, true}, {999, false}, {1000, true}};
	ConnectFeed();
	size_t sessions = 1;
	for (const auto &c : cases) {
		SCOPED_TRACE("lived " + std::to_string(c.livedMs) + " ms");
		Advance(c.livedMs);
		feed.Reply("");
		ASSERT_TRUE(WaitFor([&] { return factory->Lost() == sessions; }));
		if (!c.atOnce) {
			Settle();
			Advance(999);
			EXPECT_EQ(factory->Connected(), sessions);
			clock.Advance(1);
		}
		// With the clock standing still, only an opening at once comes.
		ASSERT_TRUE(WaitFor([&] { return factory->Connected() == sessions + 1; }));
		ASSERT_NO_FATAL_FAILURE(IntroduceSession(sessions));
		sessions++;
	}
	EXPECT_EQ(factory->Creates(), static_cast<int>(sessions));
}

TEST_F(PTOPUdpSessionFactory, ReplacedConnectersOpenTheNextSessionTowardsTheNewLocationOnly)
{
	ConnectFeed();
	CUdpPeer next;
	ASSERT_TRUE(factory->ReplaceConnecters(next.Location().c_str()));
	Settle();
	// The session of the moment stays until it ends; the next one goes to the new location.
	EXPECT_EQ(factory->GetSessionCount(), 1);
	feed.Reply("");
	ASSERT_TRUE(WaitFor([this] { return factory->Connected() == 2; }));
	CPTOPUdpSession *session = factory->GetSession(factory->connected[1]);
	ASSERT_NE(session, nullptr);
	std::unique_ptr<CUdpMDPackage> login(CUdpMDPackage::CreatePackage(0));
	login->makeUserLogin(456);
	ASSERT_EQ(session->GetChannel()->Write(login->Length(), login->Address()), login->Length());
	std::string got;
	ASSERT_TRUE(next.Receive(&got));
	EXPECT_EQ(got, "`0x00003000456~");
	EXPECT_EQ(factory->Creates(), 2);
}

std::atomic<int> g_lookups(0);

bool FailingResolver(const char *, struct in_addr *)
{
	g_lookups++;
	return false;
}

TEST_F(PTOPUdpSessionFactory, UnresolvableHostIsTriedEverySecondWithoutLeaking)
{
	g_lookups = 0;
	g_pHostResolver = FailingResolver;
	int fds = CountOpenFds();
	factory->RegisterConnecter("udpp://nosuchhost:7000");
	ASSERT_TRUE(factory->Start());
	ASSERT_TRUE(WaitFor([] { return g_lookups == 1; }));
	for (int i = 2; i <= 6; i++) {
		clock.Advance(1000);
		ASSERT_TRUE(WaitFor([i] { return g_lookups == i; })) << i;
	}
	Settle();
	EXPECT_EQ(g_lookups, 6);
	EXPECT_EQ(factory->Creates(), 0);
	EXPECT_EQ(CountOpenFds(), fds);
}

TEST_F(PTOPUdpSessionFactory, DisabledConnecterOpensNothingUntilEnabled)
{
	ConnectFeed();
	factory->EnableConnecter(false);
	feed.Reply("");
	ASSERT_TRUE(WaitFor([this] { return factory->Lost() == 1; }));
	Settle();
	Advance(1000); // the tick finds connecting off and kills the timer
	Advance(5000);
	EXPECT_EQ(factory->Creates(), 1);
	factory->EnableConnecter(true);
	ASSERT_TRUE(WaitFor([this] { return factory->Connected() == 2; }));
}

TEST_F(PTOPUdpSessionFactory, RefusedChannelIsClosedAndTriedAgainLater)
{
	int fds = CountOpenFds();
	factory->refuseNext = true;
	factory->RegisterConnecter(feed.Location().c_str());
	ASSERT_TRUE(factory->Start());
	ASSERT_TRUE(WaitFor([this] { return factory->Creates() == 1; }));
	Settle();
	EXPECT_EQ(CountOpenFds(), fds);
	EXPECT_EQ(factory->Connected(), 0u);
	clock.Advance(1000);
	ASSERT_TRUE(WaitFor([this] { return factory->Connected() == 1; }));
}

TEST_F(PTOPUdpSessionFactory, StopDisconnectsEverySessionWithReasonZero)
{
	ConnectFeed();
	unsigned int id = factory->connected[0];
	StopReactor();
	factory->Stop();
	EXPECT_EQ(factory->reasons, std::vector<int>{0});
	EXPECT_EQ(factory->GetSession(id), nullptr);
	EXPECT_EQ(factory->GetSessionCount(), 0);
	EXPECT_EQ(factory->GetManager(), nullptr);
	EXPECT_FALSE(factory->RegisterConnecter(feed.Location().c_str()));
}

TEST_F(PTOPUdpSessionFactory, OtherEventsChangeNothing)
{
	for (int event : {0x41907, 0x41908, 0x2003, 0})
		EXPECT_EQ(factory->HandleEvent(event, 0, nullptr), 0);
	EXPECT_EQ(factory->Creates(), 0);
	EXPECT_EQ(factory->GetSessionCount(), 0);
}

// Feeds a server a datagram of a new peer and accepts the channel made for it.
CChannel *AcceptPeer(CPTOPUdpServer *server, CUdpPeer &peer)
{
	peer.SendTo(server->GetLocalPort(), "hello");
	IsReadable(server->GetId(), 2000);
	return server->Accept(0);
}

CPTOPUdpServer *NewServer()
{
	CServiceName name("udpp://127.0.0.1:0");
	return static_cast<CPTOPUdpServer *>(CNetworkFactory::GetInstance()->CreateServer(&name));
}

TEST_F(PTOPUdpSessionFactory, ListenerClosesTheChannelWhenFullOrNotListening)
{
	TearDown();
	reactorStopped = false;
	Build(0);
	CPTOPUdpServer *server = NewServer();
	// The listener's own loop is not run here: a reactor of its own that never starts.
	CSelectReactor listenerReactor;
	CPTOPUdpSessionListener listener(&listenerReactor, factory.get(), server);
	CUdpPeer peer;
	CStdoutCapture capture;
	CChannel *channel = AcceptPeer(server, peer);
	ASSERT_NE(channel, nullptr);
	EXPECT_EQ(listener.OnConnected(channel), -1); // full: closed and deleted
	std::string out = capture.Text();
	EXPECT_NE(out.find("remove peer-to-peer channel ok"), std::string::npos) << out;
	EXPECT_EQ(factory->Creates(), 0);
}

TEST_F(PTOPUdpSessionFactory, ListenerHandsNewPeersToTheFactory)
{
	CPTOPUdpServer *server = NewServer();
	CSelectReactor listenerReactor;
	std::unique_ptr<CPTOPUdpSessionListener> listener(
		new CPTOPUdpSessionListener(&listenerReactor, factory.get(), server));
	CUdpPeer peer;
	CStdoutCapture capture;
	factory->EnableListener(false);
	CChannel *refused = AcceptPeer(server, peer);
	ASSERT_NE(refused, nullptr);
	EXPECT_EQ(listener->OnConnected(refused), -1);
	factory->EnableListener(true);
	CChannel *channel = server->Accept(0); // the datagram is still waiting
	ASSERT_NE(channel, nullptr);
	EXPECT_EQ(listener->OnConnected(channel), 0);
	EXPECT_EQ(factory->Connected(), 1u);
	EXPECT_EQ(factory->listenerFlags, std::vector<bool>{true});
	// The session reads the datagram that made it.
	ASSERT_TRUE(WaitFor([this] {
		std::lock_guard<std::mutex> guard(factory->mutex);
		return factory->tids.size() == 1;
	}));
	// The sessions share the server's socket: they go before the listener and its server.
	StopReactor();
	factory->Stop();
	listener.reset();
}

} // namespace
