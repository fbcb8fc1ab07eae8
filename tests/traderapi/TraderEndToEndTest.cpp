// The trading library against the fake front: a directly connected terminal has its
// collected information submitted (0x3024, request 1000) before each login of a session it
// authenticated in, and a new session after a loss logs in without it until authenticated
// again. A Release from a callback is refused and the facade stays.
#include <stdlib.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "OrvexFtdcTraderApi.h"
#include "support/FakeFront.h"
#include "support/FrontConversation.h"
#include "support/RecordedCalls.h"
#include "support/ReleaseFromCallback.h"
#include "support/TempDir.h"
#include "support/recorders/RecordingTraderSpi.h"

namespace {

const int kWaitMs = 20000;

// The front's received packages of the connection, as (tid, request id).
std::vector<std::pair<uint32_t, uint32_t>> Sent(CFakeFront &front, int connection)
{
	std::vector<std::pair<uint32_t, uint32_t>> sent;
	for (const TFrontPackage &p : front.Received())
		if (p.connection == connection && (p.header.TransactionId == 0x3024 || p.header.TransactionId == 0x3000))
			sent.push_back({p.header.TransactionId, p.header.RequestId});
	return sent;
}

class CTraderEndToEnd : public testing::Test
{
protected:
	void SetUp() override
	{
		m_talk.SetChallenge("", "", '1');
		m_api = COrvexFtdcTraderApi::CreateFtdcTraderApi(m_dir.Prefix().c_str());
		m_api->RegisterSpi(&m_spi);
		std::string location = m_front.GetLocation();
		m_api->RegisterFront(&location[0]);
		m_api->Init();
	}
	void TearDown() override { m_api->Release(); }

	bool WaitFor(const char *callback, size_t count)
	{
		return m_front.WaitUntil([&] { return CountCalls(m_spi, callback) >= count; }, kWaitMs);
	}
	int Authenticate()
	{
		COrvexFtdcReqAuthenticateField auth = {};
		strcpy(auth.BrokerID, "1001");
		strcpy(auth.UserID, "trader01");
		return m_api->ReqAuthenticate(&auth, 1);
	}
	int Login(int requestId)
	{
		COrvexFtdcReqUserLoginField login = {};
		strcpy(login.BrokerID, "1001");
		strcpy(login.UserID, "trader01");
		strcpy(login.Password, "secret");
		return m_api->ReqUserLogin(&login, requestId);
	}

	CTempDir m_dir;
	CFakeFront m_front;
	CFrontConversation m_talk{m_front};
	CRecordingTraderSpi m_spi;
	COrvexFtdcTraderApi *m_api = nullptr;
};

TEST_F(CTraderEndToEnd, DirectTerminalSubmitsItsInformationBeforeTheLoginOfAnAuthenticatedSessionOnly)
{
	ASSERT_TRUE(WaitFor("OnFrontConnected", 1));
	ASSERT_EQ(0, Authenticate());
	ASSERT_TRUE(WaitFor("OnRspAuthenticate", 1));
	ASSERT_EQ(0, Login(2));
	ASSERT_TRUE(WaitFor("OnRspUserLogin", 1));
	EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0x3024, 1000}, {0x3000, 2}}), Sent(m_front, 0));

	m_front.Drop(0);
	ASSERT_TRUE(WaitFor("OnFrontDisconnected", 1));
	ASSERT_TRUE(WaitFor("OnFrontConnected", 2));
	int connection = m_front.GetConnectionCount() - 1;
	ASSERT_EQ(0, Login(3));
	ASSERT_TRUE(WaitFor("OnRspUserLogin", 2));
	EXPECT_EQ((std::vector<std::pair<uint32_t, uint32_t>>{{0x3000, 3}}), Sent(m_front, connection));
}

TEST(TraderEndToEnd, ReleaseFromACallbackIsRefusedAndTheFacadeStaysUntilTheProgramReleases)
{
	ExpectReleaseFromACallbackRefused<COrvexFtdcTraderApi, COrvexFtdcTraderSpi>(
		[](const char *path) { return COrvexFtdcTraderApi::CreateFtdcTraderApi(path); });
}

}  // namespace
