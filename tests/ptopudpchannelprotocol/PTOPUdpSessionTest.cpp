#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/UdpPeer.h"
#include "support/UdpTestSupport.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "ptopudpchannelprotocol/PTOPUdpChannelProtocol.h"
#include "ptopudpchannelprotocol/PTOPUdpSession.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionCallback.h"
#include "support/ChildProcess.h"
#include "support/TempDir.h"

namespace {

class CRecordingCallback : public CPTOPUdpSessionCallback
{
public:
	void OnSessionConnected(CPTOPUdpSession *) override {}
	void OnSessionDisconnected(CPTOPUdpSession *session, int reason) override
	{
		lost.push_back(session);
		reasons.push_back(reason);
	}
	void OnSessionWarning(CPTOPUdpSession *, int, int) override {}
	std::vector<CPTOPUdpSession *> lost;
	std::vector<int> reasons;
};

// Tells the test when it is gone.
class CWatchedSession : public CPTOPUdpSession
{
public:
	CWatchedSession(CReactor *reactor, CChannel *channel, int size, bool *deleted)
		: CPTOPUdpSession(reactor, channel, size), m_pDeleted(deleted)
	{
	}
	~CWatchedSession() override { *m_pDeleted = true; }

private:
	bool *m_pDeleted;
};

class PTOPUdpSession : public ::testing::Test
{
protected:
	PTOPUdpSession()
	{
		CClockScope scope(&clock);
		reactor.reset(new CSteppedReactor(&clock));
	}
	CManualClock clock;
	std::unique_ptr<CSteppedReactor> reactor;
};

TEST_F(PTOPUdpSession, DatagramReachesTheLayerWithIdZeroWholeOrCutToTheReceiveSize)
{
	CScriptChannel *channel = new CScriptChannel();
	channel->AddRead("0123456789");
	channel->AddRead(std::string(100, 'x'));
	bool deleted = false;
	CWatchedSession *session = new CWatchedSession(reactor.get(), channel, 16, &deleted);
	CRecordLayer upper(reactor.get());
	upper.AttachLower(session->GetChannelProtocol(), 0);
	EXPECT_EQ(session->HandleInput(), 0);
	EXPECT_EQ(session->HandleInput(), 0);
	EXPECT_EQ(session->HandleInput(), 0); // nothing waiting
	ASSERT_EQ(upper.bodies.size(), 2u);
	EXPECT_EQ(upper.bodies[0], "0123456789");
	EXPECT_EQ(upper.bodies[1], std::string(16, 'x'));
	upper.DetachLower(session->GetChannelProtocol());
	session->Disconnect(0);
	EXPECT_TRUE(deleted);
}

TEST_F(PTOPUdpSession, ReadFailureReportsReason1001AndDeletesTheSessionInsideTheRead)
{
	CScriptChannel *channel = new CScriptChannel();
	channel->AddReadFailure();
	bool sessionDeleted = false, channelDeleted = false;
	channel->deleted = &channelDeleted;
	CWatchedSession *session = new CWatchedSession(reactor.get(), channel, 1024, &sessionDeleted);
	CRecordingCallback callback;
	session->RegisterSessionCallback(&callback);
	EXPECT_EQ(session->HandleInput(), -1);
	EXPECT_TRUE(sessionDeleted);
	EXPECT_TRUE(channelDeleted);
	ASSERT_EQ(callback.reasons.size(), 1u);
	EXPECT_EQ(callback.reasons[0], 0x1001);
	EXPECT_EQ(callback.lost[0], session);
}

TEST_F(PTOPUdpSession, ReactorDropsASessionThatEndedInItsOwnRead)
{
	CUdpPeer feed;
	CServiceName name(feed.Location().c_str());
	CChannel *channel = CNetworkFactory::GetInstance()->CreateChannel(&name);
	ASSERT_NE(channel, nullptr);
	bool deleted = false;
	CWatchedSession *session = new CWatchedSession(reactor.get(), channel, 1024, &deleted);
	CRecordingCallback callback;
	session->RegisterSessionCallback(&callback);
	reactor->RegisterIO(session);
	char hello[] = "hi";
	channel->Write(2, hello);
	std::string got;
	ASSERT_TRUE(feed.Receive(&got));
	feed.Reply(""); // an empty datagram of the peer is a lost channel
	for (int i = 0; i < 200 && !deleted; i++)
		reactor->Pass();
	EXPECT_TRUE(deleted);
	EXPECT_EQ(callback.reasons, std::vector<int>{0x1001});
	reactor->Pass(); // the nulled entry is skipped
}

TEST_F(PTOPUdpSession, SuspendedReadHidesTheDescriptor)
{
	CScriptChannel *channel = new CScriptChannel();
	bool deleted = false;
	CWatchedSession *session = new CWatchedSession(reactor.get(), channel, 1024, &deleted);
	int readId = -5, writeId = -5;
	session->GetIds(&readId, &writeId);
	EXPECT_EQ(readId, 77);
	EXPECT_EQ(writeId, 0);
	session->SuspendRead(true);
	session->GetIds(&readId, &writeId);
	EXPECT_EQ(readId, 0);
	session->SuspendRead(false);
	session->GetIds(&readId, &writeId);
	EXPECT_EQ(readId, 77);
	channel->Disconnect();
	session->GetIds(&readId, &writeId);
	EXPECT_EQ(readId, 0); // a closed channel is not watched
	session->Disconnect(0);
}

TEST_F(PTOPUdpSession, PushIsOneWholeWriteOrFails)
{
	CScriptChannel *channel = new CScriptChannel();
	bool deleted = false;
	CWatchedSession *session = new CWatchedSession(reactor.get(), channel, 1024, &deleted);
	CRecordingCallback callback;
	session->RegisterSessionCallback(&callback);
	CPackage package;
	package.ConstructAllocate(100, 0);
	package.AllocateMax();
	memset(package.Address(), 'p', 100);
	EXPECT_EQ(session->GetChannelProtocol()->Push(&package, nullptr), 0);
	ASSERT_EQ(channel->written.size(), 1u);
	EXPECT_EQ(channel->written[0], std::string(100, 'p'));
	channel->writeResult = 0; // would block
	EXPECT_EQ(session->GetChannelProtocol()->Push(&package, nullptr), -1);
	channel->writeResult = 60; // short
	EXPECT_EQ(session->GetChannelProtocol()->Push(&package, nullptr), -1);
	channel->writeResult = -1;
	EXPECT_EQ(session->GetChannelProtocol()->Push(&package, nullptr), -1);
	EXPECT_FALSE(deleted); // write failures change no state
	EXPECT_TRUE(callback.reasons.empty());
	session->Disconnect(0);
}

TEST_F(PTOPUdpSession, EventsEndOrDeleteTheSessionOnlyForTheirIds)
{
	struct Case
	{
		int event;
		bool ends;
		bool reported;
	} cases[] = {
		{0x1001, true, true}, {0x1002, true, true}, {0x1003, true, false},
		{0x2001, false, false}, {0x3002, false, false}, {0xF001, false, false},
	};
	for (const Case &c : cases) {
		bool deleted = false;
		CWatchedSession *session = new CWatchedSession(reactor.get(), new CScriptChannel(), 1024, &deleted);
		CRecordingCallback callback;
		session->RegisterSessionCallback(&callback);
		EXPECT_EQ(session->HandleEvent(c.event, 0, nullptr), 0);
		EXPECT_EQ(deleted, c.ends) << c.event;
		EXPECT_EQ(callback.reasons.size(), c.reported ? 1u : 0u) << c.event;
		if (c.reported) {
			EXPECT_EQ(callback.reasons[0], c.event);
		}
		if (!deleted)
			session->Disconnect(0);
	}
}

TEST_F(PTOPUdpSession, SessionsMadeInOneSecondGetConsecutiveIds)
{
	bool d1 = false, d2 = false;
	CWatchedSession *s1 = new CWatchedSession(reactor.get(), new CScriptChannel(), 1024, &d1);
	CWatchedSession *s2 = new CWatchedSession(reactor.get(), new CScriptChannel(), 1024, &d2);
	EXPECT_EQ(static_cast<unsigned short>(s2->GetSessionID() - s1->GetSessionID()), 1);
	EXPECT_EQ(s2->GetSessionID() & 0xFFFF, g_dwPTOPUdpSessionIDBase.load() & 0xFFFF);
	s1->Disconnect(0);
	s2->Disconnect(0);
}

TEST_F(PTOPUdpSession, NullChannelIsAFatalDesignError)
{
	CSteppedReactor *r = reactor.get();
	ChildResult result = RunInChild([r] { new CPTOPUdpSession(r, nullptr, 1024); });
	EXPECT_TRUE(result.Failed());
	EXPECT_EQ(result.out.find("DesignError:CXTPControl can't use NULL channel in line 12 of file "), 0u)
		<< result.out;
}

TEST_F(PTOPUdpSession, ChannelLogFileIsPrivateAndNamedAfterPathAndName)
{
	CTempDir dir;
	std::string path = dir.Prefix();
	bool deleted = false;
	CWatchedSession *session = new CWatchedSession(reactor.get(), new CScriptChannel(), 1024, &deleted);
	ASSERT_TRUE(session->OpenChannelLogFile(path.c_str(), "md"));
	std::string file = path + "md.slog";
	struct stat st;
	ASSERT_EQ(stat(file.c_str(), &st), 0);
	EXPECT_EQ(st.st_mode & 0777, 0600u);
	EXPECT_NE(session->GetChannel()->GetLogFile(), nullptr);
	session->CloseChannelLogFile();
	EXPECT_EQ(session->GetChannel()->GetLogFile(), nullptr);
	EXPECT_FALSE(session->OpenChannelLogFile("/nonexistent-dir/", "md"));
	session->Disconnect(0);
}

} // namespace
