/*
 * Drives a UDP market-data session in a test fixture, with no real network. A scripted channel
 * supplies the incoming datagrams and a stepped reactor runs on a manual clock. Tests queue
 * datagrams with AddRead and then call HandleInput. Each call reads one datagram and passes the
 * record it parses to whichever package handler is registered at that moment. A recorder stores
 * every disconnect reason, so a test can tell whether the session ended. The fixture's destructor
 * disconnects the session unless the test has set the pointer to null.
 */
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ftddata/FtdData.h"
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatProtocol.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionCallback.h"
#include "support/UdpTestSupport.h"
#include "udpmdprotocol/UdpMDPackage.h"
#include "udpmdprotocol/UdpMDProtocol.h"
#include "udpmdprotocol/UdpMDSession.h"
#include "udpmdprotocol/UdpMDSessionCallback.h"

namespace {

// Stores the session and TID of every package it receives. For TID 0xF101 it also stores the
// InstrumentID that getMarketData decodes with a counter starting at 0. Tests set the value it
// returns.
class CRecordHandler : public CUdpMDSessionCallback
{
public:
	int HandlePackage(CUdpMDPackage *record, CUdpMDSession *from) override
	{
		session = from;
		tids.push_back(record->GetTID());
		if (record->GetTID() == 0xF101) {
			CFTDDepthMarketDataField d;
			// Zeroing the record first means InstrumentID reads as an empty string if
			// getMarketData fills nothing.
			memset(&d, 0, sizeof(d));
			unsigned int no = 0;
			record->getMarketData(no, &d);
			instruments.push_back(d.InstrumentID);
		}
		return result;
	}
	CUdpMDSession *session = nullptr;
	std::vector<int> tids;
	std::vector<std::string> instruments;
	int result = 0;
};

// Keeps only disconnect reasons; an empty list means the session is still up.
class CLossRecorder : public CPTOPUdpSessionCallback
{
public:
	void OnSessionConnected(CPTOPUdpSession *) override {}
	void OnSessionDisconnected(CPTOPUdpSession *, int reason) override { reasons.push_back(reason); }
	void OnSessionWarning(CPTOPUdpSession *, int, int) override {}
	std::vector<int> reasons;
};

class UdpMDSession : public ::testing::Test
{
protected:
	UdpMDSession()
	{
		CClockScope scope(&clock);
		reactor.reset(new CSteppedReactor(&clock));
		channel = new CScriptChannel();
		session = new CUdpMDSession(reactor.get(), channel);
		session->RegisterSessionCallback(&losses);
	}
	~UdpMDSession() override
	{
		// A null pointer means a test has already lost the session, so there is nothing to
		// disconnect.
		if (session != nullptr)
			session->Disconnect(0);
	}
	CManualClock clock;
	std::unique_ptr<CSteppedReactor> reactor;
	CScriptChannel *channel;
	CUdpMDSession *session;
	CLossRecorder losses;
};

TEST_F(UdpMDSession, HandlerGetsEveryRecordButTwoByteDatagrams)
{
	CRecordHandler handler;
	handler.result = -1; // the answer never keeps a datagram in the stack
	session->RegisterPackageHandler(&handler);
	channel->AddRead("`5^IF2401^~");
	channel->AddRead("#~"); // two bytes: a heartbeat, even though it reads as a record
	channel->AddRead("x");
	channel->AddRead("`0x00003001" "77~");
	// HandleInput is called once more than there are datagrams, and every call must return 0. The
	// two-byte datagram never reaches the handler, while the one-byte "x" reaches it with TID 0,
	// so three TIDs come out.
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(session->HandleInput(), 0);
	EXPECT_EQ(handler.tids, (std::vector<int>{0xF101, 0, 0x3001}));
	EXPECT_EQ(handler.instruments, std::vector<std::string>{"IF2401"});
	EXPECT_EQ(handler.session, session);
}

TEST_F(UdpMDSession, RecordsWithoutHandlerAreConsumedAndDropped)
{
	CRecordHandler handler;
	// Each HandleInput takes one datagram, so the first call consumes "A" while no handler is
	// registered, and "A" is lost.
	channel->AddRead("`1^A^~");
	channel->AddRead("`2^B^~");
	EXPECT_EQ(session->HandleInput(), 0);
	session->RegisterPackageHandler(&handler);
	EXPECT_EQ(session->HandleInput(), 0);
	EXPECT_EQ(handler.instruments, std::vector<std::string>{"B"});
	// Registering null removes the handler; "C" is still consumed, and the handler's list stays at
	// one entry.
	session->RegisterPackageHandler(nullptr);
	channel->AddRead("`3^C^~");
	EXPECT_EQ(session->HandleInput(), 0);
	EXPECT_EQ(handler.instruments.size(), 1u);
}

TEST_F(UdpMDSession, SendRequestPackageSendsTheRecordAsOneDatagram)
{
	std::unique_ptr<CUdpMDPackage> login(CUdpMDPackage::CreatePackage(0));
	login->makeUserLogin(123);
	EXPECT_EQ(session->SendRequestPackage(login.get()), 0);
	ASSERT_EQ(channel->written.size(), 1u);
	// The login record with user 123 goes out as exactly one write, in this text form.
	EXPECT_EQ(channel->written[0], "`0x00003000123~");
	// A write result of 0 makes the send report failure; the session must stay connected, with no
	// reason recorded.
	channel->writeResult = 0;
	EXPECT_LT(session->SendRequestPackage(login.get()), 0);
	EXPECT_TRUE(losses.reasons.empty());
}

TEST_F(UdpMDSession, LayerEventsNeverEndTheSessionButAReadFailureDoes)
{
	// None of these event codes ends the session; only the read failure below reports reason
	// 0x1001, and it reports it once.
	for (int event : {0x3001, 0x3002, 0x3003, 0xF001, 0x2001})
		EXPECT_EQ(session->HandleEvent(event, 0, nullptr), 0) << event;
	EXPECT_TRUE(losses.reasons.empty());
	channel->AddReadFailure();
	EXPECT_EQ(session->HandleInput(), -1);
	EXPECT_EQ(losses.reasons, std::vector<int>{0x1001});
	session = nullptr; // deleted inside the read
}

TEST_F(UdpMDSession, HeartbeatSwitchesTheMiddleLayer)
{
	// The heartbeat is off after construction, and EnableHeartbeat switches it both on and off.
	EXPECT_FALSE(session->GetHeartBeatProtocol()->IsHeartbeatEnabled());
	session->EnableHeartbeat(true);
	EXPECT_TRUE(session->GetHeartBeatProtocol()->IsHeartbeatEnabled());
	session->EnableHeartbeat(false);
	EXPECT_FALSE(session->GetHeartBeatProtocol()->IsHeartbeatEnabled());
}

TEST_F(UdpMDSession, ErrorPackageOfTheRecordLayerIsReportedAndIgnored)
{
	EXPECT_EQ(session->GetMDProtocol()->OnRecvErrorPackage(nullptr), 0);
	EXPECT_TRUE(losses.reasons.empty());
}

} // namespace
