// Creation, Init and Release of the user API object: counter files on a fresh prefix, the
// trading day read back, and the lifecycle calls that must neither crash nor hang.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include "UserApiHarness.h"
#include "support/ChildProcess.h"
#include "support/Hex.h"
#include "support/LoopbackListener.h"
#include "support/OpenFds.h"
#include "support/TestNameServer.h"

namespace {

class UserApiLifecycleTest : public ::testing::Test
{
protected:
	std::string File(const char *name) { return ReadFileBytes(m_dir.Prefix() + name + ".con"); }
	CTempDir m_dir;
};

TEST_F(UserApiLifecycleTest, FreshPrefixGetsThreeZeroCounterFilesAndDayZero)
{
	COrvexFtdcUserApi *api = COrvexFtdcUserApi::CreateFtdcUserApi(m_dir.Prefix().c_str(), false, false);
	EXPECT_EQ(File("DialogRsp"), Hex("00 00 00 00 00 00"));
	EXPECT_EQ(File("QueryRsp"), Hex("00 00 00 00 00 00"));
	EXPECT_EQ(File("TradingDay"), Hex("00 00 00 00 00 00"));
	EXPECT_STREQ(api->GetTradingDay(), "19800100");
	api->Release();
}

TEST_F(UserApiLifecycleTest, TradingDayComesBackFromItsCounterFileAndCountsRestart)
{
	// Day 16076 (0x3ECC) is 2024-01-05; the dialog and query counts never survive a run.
	WriteFileBytes(m_dir.Prefix() + "TradingDay.con", Hex("3E CC 00 00 00 07"));
	WriteFileBytes(m_dir.Prefix() + "DialogRsp.con", Hex("3E CC 00 00 00 07"));
	COrvexFtdcUserApi *api = COrvexFtdcUserApi::CreateFtdcUserApi(m_dir.Prefix().c_str(), false, false);
	EXPECT_STREQ(api->GetTradingDay(), "20240105");
	EXPECT_EQ(File("TradingDay"), Hex("3E CC 00 00 00 07"));
	EXPECT_EQ(File("DialogRsp"), Hex("00 00 00 00 00 00"));
	api->Release();
}

TEST_F(UserApiLifecycleTest, VersionNeedsNoObject)
{
	EXPECT_EQ(std::string(COrvexFtdcUserApi::GetApiVersion()).rfind("ORVEX User API ", 0), 0u);
}

TEST_F(UserApiLifecycleTest, InitTwiceThenReleaseLeavesNoThread)
{
	CFakeFront front;
	CFrontConversation talk(front);
	CHookedSpi spi;
	int before = CountThreads();
	{
		CUserApiUnderTest api(m_dir.Prefix(), front.GetLocation(), &spi);
		api->Init();
		ASSERT_TRUE(spi.WaitCount("OnFrontConnected", 1));
		EXPECT_EQ(front.GetConnectionCount(), 1);
		EXPECT_GT(CountThreads(), before);
	}
	EXPECT_TRUE(WaitForThreadsAtMost(before)) << CountThreads() << " threads, " << before << " before";
	EXPECT_EQ(spi.Count("OnFrontConnected"), 1u);
}

TEST_F(UserApiLifecycleTest, ReleaseFromACallbackIsRefusedWithALine)
{
	CFakeFront front;
	CFrontConversation talk(front);
	CHookedSpi spi;
	std::atomic<COrvexFtdcUserApi *> raw{nullptr};
	spi.onFrontConnected = [&] { raw.load()->Release(); };
	CStdoutCapture out;
	COrvexFtdcUserApi *api = COrvexFtdcUserApi::CreateFtdcUserApi(m_dir.Prefix().c_str(), false, false);
	raw = api;
	api->RegisterSpi(&spi);
	std::string location = front.GetLocation();
	api->RegisterFront(&location[0]);
	api->Init();
	ASSERT_TRUE(spi.WaitCount("OnFrontConnected", 1));
	EXPECT_EQ(out.Text(), "COrvexFtdcUserApiImplBase::Release: called from a callback, refused\n");
	api->Release();
}

TEST_F(UserApiLifecycleTest, UnopenableFlowPathIsFatal)
{
	std::string prefix = m_dir.Prefix() + "missing/";
	ChildResult r = RunInChild([&prefix] { COrvexFtdcUserApi::CreateFtdcUserApi(prefix.c_str(), false, false); });
	EXPECT_TRUE(r.Failed());
	EXPECT_EQ(r.out.rfind("RuntimeError:can not open CFlow file in line 331 of file ", 0), 0u) << r.out;
}

TEST_F(UserApiLifecycleTest, ReleaseJustAfterSessionLossLeavesNothingBehind)
{
	// Whatever the API thread had queued when it stopped (the lost session's own deletion,
	// the next connect step) is handled by the release, without a new attempt.
	CFakeFront front;
	CFrontConversation talk(front);
	for (int round = 0; round < 5; round++) {
		CHookedSpi spi;
		CStdoutCapture out;
		int before = CountThreads();
		{
			CUserApiUnderTest api(m_dir.Prefix(), front.GetLocation(), &spi);
			ASSERT_TRUE(spi.WaitCount("OnFrontConnected", 1));
			front.Drop(front.GetConnectionCount() - 1);
		}
		EXPECT_TRUE(WaitForThreadsAtMost(before)) << CountThreads() << " threads, " << before << " before";
	}
}

TEST_F(UserApiLifecycleTest, NameServerRequestIsTheTwentyEightByteUserRecord)
{
	LoopbackListener nameServer;
	CHookedSpi spi;
	COrvexFtdcNsvcUserInfoField user;
	// Neither text is terminated within its member: the record cuts them to 10 and 15.
	memcpy(user.BrokerID, "ABCDEFGHIJK", sizeof(user.BrokerID));
	memcpy(user.UserID, "0123456789abcdef", sizeof(user.UserID));
	user.LoginMode = '0';
	COrvexFtdcUserApi *api = COrvexFtdcUserApi::CreateFtdcUserApi(m_dir.Prefix().c_str(), false, false);
	api->RegisterSpi(&spi);
	std::string location = "tcp://127.0.0.1:" + std::to_string(nameServer.port);
	api->RegisterNameServer(&location[0]);
	api->RegisterNsvcUserInfo(&user);
	api->Init();
	int fd = nameServer.Accept(10000);
	ASSERT_GE(fd, 0);
	struct timeval wait = {10, 0};
	setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof(wait));
	std::string request;
	char buffer[64];
	while (request.size() < 28) {
		ssize_t n = recv(fd, buffer, sizeof(buffer), 0);
		if (n <= 0)
			break;
		request.append(buffer, static_cast<size_t>(n));
	}
	// Bytes 0-10 BrokerID, 11-26 UserID, 27 LoginMode.
	EXPECT_EQ(ToHex(request.data(), request.size()),
		  "41 42 43 44 45 46 47 48 49 4A 00 "
		  "30 31 32 33 34 35 36 37 38 39 61 62 63 64 65 00 30");
	close(fd);
	api->Release();
}

TEST_F(UserApiLifecycleTest, ReleaseFreesANameServerSessionStillAwaitingItsAnswer)
{
	// The answer is held past Release: the exchange is in flight when Release runs, and its
	// session must go with the object (the sanitized build reports what is left).
	TestNameServer nameServer({{TestNameServer::Reply(7, 1, {{"127.0.0.1", 1}}), 0}});
	nameServer.HoldAnswer(true);
	CHookedSpi spi;
	COrvexFtdcNsvcUserInfoField user = {};
	strcpy(user.BrokerID, "9999");
	strcpy(user.UserID, "trader01");
	COrvexFtdcUserApi *api = COrvexFtdcUserApi::CreateFtdcUserApi(m_dir.Prefix().c_str(), false, false);
	api->RegisterSpi(&spi);
	std::string location = "tcp://127.0.0.1:" + std::to_string(nameServer.Port());
	api->RegisterNameServer(&location[0]);
	api->RegisterNsvcUserInfo(&user);
	api->Init();
	// The request goes out on the session just built.
	ASSERT_TRUE(WaitFor([&] { return nameServer.Requests().size() == 1; }));
	api->Release();
}

} // namespace
