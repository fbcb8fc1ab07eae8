/*
 * Tests the peer-to-peer UDP heartbeat. CPTOPUdpHeartBeatPackage builds the two-byte heartbeat and
 * recognizes one by length alone. A fixture stacks a CRecordLayer on a CPTOPUdpHeartBeatSession
 * over a scripted channel, and drives a manual clock through a stepped reactor one second per
 * step. With the heartbeat enabled, an idle layer writes a heartbeat at the first tick after four
 * idle seconds, then every five seconds. Traffic in either direction at least every three seconds
 * keeps it quiet. Two-byte datagrams are taken as heartbeats and never reach the upper layer.
 */
#include <memory>

#include <gtest/gtest.h>

#include "ptopudpchannelprotocol/PTOPUdpHeartBeatPackage.h"
#include "support/Hex.h"

namespace {

TEST(PTOPUdpHeartBeatPackage, HeartbeatIsTheTwoBytes607E)
{
	CPTOPUdpHeartBeatPackage p;
	// A buffer must be allocated first; a package without one makes nothing and returns −1.
	p.ConstructAllocate(1024, 0);
	EXPECT_EQ(p.MakePTOPUdpHeartBeatPackage(), 2);
	// '`' then '~'
	EXPECT_EQ(ToHex(p.Address(), p.Length()), "60 7E");
	EXPECT_EQ(p.Address(), p.GetBuffer()->Data());
	EXPECT_EQ(p.GetActiveID(), 1);
	EXPECT_EQ(p.ValidPackage(), 2);
	EXPECT_EQ(p.MakePackage(), 0);

	CPTOPUdpHeartBeatPackage unbuffered;
	EXPECT_EQ(unbuffered.MakePTOPUdpHeartBeatPackage(), -1);
}

TEST(PTOPUdpHeartBeatPackage, AnyTwoByteDatagramCountsAsAHeartbeat)
{
	// The same three bytes are set at lengths 0..3; only length 2 counts, whatever the bytes are.
	char bytes[] = "#~x";
	CPTOPUdpHeartBeatPackage p;
	for (int length = 0; length <= 3; length++) {
		p.SetData(bytes, length);
		EXPECT_EQ(CPTOPUdpHeartBeatPackage::IsHeartBeat(&p), length == 2) << length;
	}
}

} // namespace

#include "ptopudpchannelprotocol/PTOPUdpChannelProtocol.h"
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatProtocol.h"
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatSession.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionCallback.h"
#include "support/UdpTestSupport.h"

namespace {

class CLossCounter : public CPTOPUdpSessionCallback
{
public:
	void OnSessionConnected(CPTOPUdpSession *) override {}
	// Records each disconnect reason so tests can show that none happened.
	void OnSessionDisconnected(CPTOPUdpSession *, int reason) override { reasons.push_back(reason); }
	void OnSessionWarning(CPTOPUdpSession *, int, int) override {}
	std::vector<int> reasons;
};

class PTOPUdpHeartBeat : public ::testing::Test
{
protected:
	PTOPUdpHeartBeat()
	{
		CClockScope scope(&clock);
		reactor.reset(new CSteppedReactor(&clock));
		reactor->Advance(0);
		channel = new CScriptChannel();
		session = new CPTOPUdpHeartBeatSession(reactor.get(), channel);
		session->RegisterSessionCallback(&losses);
		upper.reset(new CRecordLayer(reactor.get()));
		// The record layer sits on the heartbeat protocol with id 1 and records each body that
		// passes the heartbeat filter.
		upper->AttachLower(session->GetHeartBeatProtocol(), 1);
	}
	~PTOPUdpHeartBeat() override
	{
		// Teardown detaches the upper layer before disconnecting the session it sits on.
		upper->DetachLower(session->GetHeartBeatProtocol());
		session->Disconnect(0);
	}
	// Runs the clock on in whole seconds; before each step, traffic() may add some.
	void Seconds(int n, const std::function<void(int)> &traffic = nullptr)
	{
		for (int i = 1; i <= n; i++) {
			// The clock ticks first, then traffic runs, so traffic(i) happens just after second i.
			reactor->Advance(1000);
			if (traffic)
				traffic(i);
		}
	}
	int Heartbeats() const
	{
		int n = 0;
		for (const std::string &w : channel->written)
			n += w == std::string("\x60\x7E", 2);
		return n;
	}

	CManualClock clock;
	std::unique_ptr<CSteppedReactor> reactor;
	CScriptChannel *channel;
	CPTOPUdpHeartBeatSession *session;
	std::unique_ptr<CRecordLayer> upper;
	CLossCounter losses;
};

TEST_F(PTOPUdpHeartBeat, TwoByteDatagramsAreTakenWhateverTheirBytes)
{
	// "ab", "`~" and "#~" are two bytes long and are swallowed; only "x" and "xyz" go up.
	for (const char *d : {"ab", "x", "`~", "xyz", "#~"})
		channel->AddRead(d);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(session->HandleInput(), 0);
	EXPECT_EQ(upper->bodies, (std::vector<std::string>{"x", "xyz"}));
}

TEST_F(PTOPUdpHeartBeat, IdleEnabledLayerSendsAHeartbeatAtTheFirstTickAfterFourSeconds)
{
	session->GetHeartBeatProtocol()->EnableHeartbeat(true);
	Seconds(4);
	EXPECT_EQ(Heartbeats(), 0);
	Seconds(1); // first tick, 5 s idle
	EXPECT_EQ(Heartbeats(), 1);
	ASSERT_EQ(channel->written.size(), 1u);
	EXPECT_EQ(channel->written[0], std::string("\x60\x7E", 2));
	Seconds(5);
	EXPECT_EQ(Heartbeats(), 2);
}

TEST_F(PTOPUdpHeartBeat, TrafficEveryThreeSecondsInEitherDirectionKeepsItQuiet)
{
	session->GetHeartBeatProtocol()->EnableHeartbeat(true);
	for (int i = 0; i < 20; i++)
		channel->AddRead("data");
	// A read every three seconds uses 10 of the 20 queued datagrams in 30 seconds.
	Seconds(30, [this](int s) {
		if (s % 3 == 0)
			session->HandleInput();
	});
	EXPECT_EQ(Heartbeats(), 0);

	CPackage outgoing;
	outgoing.ConstructAllocate(16, 0);
	outgoing.Allocate(3);
	memcpy(outgoing.Address(), "out", 3);
	Seconds(30, [&](int s) {
		if (s % 3 == 0)
			upper->Send(&outgoing, nullptr); // down through the layer
	});
	EXPECT_EQ(Heartbeats(), 0);
	// Ten writes, all of them the "out" package sent every three seconds.
	EXPECT_EQ(channel->written.size(), 10u);
}

TEST_F(PTOPUdpHeartBeat, EnablingTwiceArmsOneTimerAndDisablingStopsIt)
{
	CPTOPUdpHeartBeatProtocol *hb = session->GetHeartBeatProtocol();
	hb->EnableHeartbeat(false); // already off: nothing
	hb->EnableHeartbeat(true);
	// Enabling a second time must not arm another timer: after five seconds there is still only
	// one heartbeat.
	hb->EnableHeartbeat(true);
	EXPECT_TRUE(hb->IsHeartbeatEnabled());
	Seconds(5);
	EXPECT_EQ(Heartbeats(), 1);
	hb->EnableHeartbeat(false);
	Seconds(20);
	EXPECT_EQ(Heartbeats(), 1);
	EXPECT_FALSE(hb->IsHeartbeatEnabled());
}

TEST_F(PTOPUdpHeartBeat, FailedHeartbeatLeavesTheSessionConnected)
{
	// Every write to the channel now fails.
	channel->writeResult = -1;
	session->GetHeartBeatProtocol()->EnableHeartbeat(true);
	Seconds(10);
	EXPECT_LT(session->GetHeartBeatProtocol()->SendHeartBeat(), 0);
	EXPECT_TRUE(losses.reasons.empty());
	EXPECT_TRUE(channel->IsConnected());
	// These events also leave the session connected and report no loss.
	EXPECT_EQ(session->HandleEvent(0x3003, 0, nullptr), 0);
	EXPECT_EQ(session->HandleEvent(0x3001, 0, nullptr), 0);
	EXPECT_TRUE(losses.reasons.empty());
}

TEST_F(PTOPUdpHeartBeat, LayerAddsItsHeaderRoomAboveTheChannelLayer)
{
	EXPECT_EQ(session->GetChannelProtocol()->GetHeaderRoom(), 0);
	// The heartbeat layer reports 1024 bytes of header room where the channel layer reports 0.
	EXPECT_EQ(session->GetHeartBeatProtocol()->GetHeaderRoom(), 1024);
}

} // namespace
