// The trading facade passes operations to the internal object and callbacks to the program
// unchanged: each bracketed operation reaches exactly its internal slot with the same
// arguments and returns the internal result; of the internal callbacks exactly the named
// ones reach the program, in order, with the same arguments.
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>

#include "OrvexFtdcTraderApi.h"
#include "TraderFacadeFixture.h"
#include "ftddata/FtdTotals.h"
#include "support/FacadeTesting.h"
#include "support/TempDir.h"
#include "support/recorders/UserCallbackCaller.h"

namespace {

// Expands TraderSlots.inc with only the callback macro doing anything, so the set holds exactly
// the names of the callbacks the facade relays.
std::set<std::string> RelayedNames()
{
	std::set<std::string> names;
#define TRADER_API_SLOT(slot, result, name, params, internal)
#define TRADER_OWN_SLOT(slot, result, name, params)
#define TRADER_SPI_SLOT(slot, name, params, internal) names.insert(#name);
#include "TraderSlots.inc"
#undef TRADER_API_SLOT
#undef TRADER_OWN_SLOT
#undef TRADER_SPI_SLOT
	return names;
}

// Keeps the calls whose name is relayed, in their original order. The result is what the program's
// callback object should have received.
std::vector<TFacadeCall> OnlyRelayed(const std::vector<TFacadeCall> &calls)
{
	std::set<std::string> names = RelayedNames();
	std::vector<TFacadeCall> relayed;
	for (const TFacadeCall &call : calls)
		if (names.count(call.name) != 0)
			relayed.push_back(call);
	return relayed;
}

using CTraderForwarding = CTraderFacadeTest;

TEST_F(CTraderForwarding, EachBracketedOperationReachesItsInternalSlotUnchanged)
{
	// The increment sits outside the if, so SubmitUserSystemInfo is still counted and the total
	// can match TOTAL_TRADER_API_FORWARDS.
	int forwarded = 0;
	// SubmitUserSystemInfo checks its record first; it has a test of its own below.
#define TRADER_API_SLOT(slot, result, name, params, internal) \
	if (std::string(#name) != "SubmitUserSystemInfo") \
		ExpectForward(m_api, m_userApi, static_cast<result(COrvexFtdcTraderApi::*) params>(&COrvexFtdcTraderApi::name), \
			#name, internal); \
	++forwarded;
#define TRADER_OWN_SLOT(slot, result, name, params)
#define TRADER_SPI_SLOT(slot, name, params, internal)
#include "TraderSlots.inc"
#undef TRADER_API_SLOT
#undef TRADER_OWN_SLOT
#undef TRADER_SPI_SLOT
	EXPECT_EQ(TOTAL_TRADER_API_FORWARDS, forwarded);
}

TEST_F(CTraderForwarding, SubmitUserSystemInfoReachesItsInternalSlotUnchangedInAppMode3)
{
	// Authenticates with app type 3, the mode under test, before submitting the record.
	Authenticate('3');
	COrvexFtdcUserSystemInfoField record = SystemInfo('0');
	// An unusual result shows the facade returns the internal value rather than one of its own.
	m_userApi.SetResult(-12345);
	EXPECT_EQ(-12345, m_api->SubmitUserSystemInfo(&record));
	// Exactly one internal call, at slot 16, whose only argument is the very same record pointer.
	ASSERT_EQ(std::vector<int>{16}, m_userApi.Slots());
	EXPECT_EQ(std::vector<intptr_t>{reinterpret_cast<intptr_t>(&record)}, m_userApi.Calls()[0].args);
}

TEST_F(CTraderForwarding, RegisterSpiStaysWithTheFacadeAndReleaseReleasesTheInternalObject)
{
	CRecordingTraderSpi other;
	m_api->RegisterSpi(&other);
	// The facade keeps the program's callback object itself, so nothing reaches the internal
	// object.
	EXPECT_TRUE(m_userApi.Slots().empty());
	m_api->RegisterSpi(&m_spi);

	CRecordingUserApi userApi;
	COrvexFtdcTraderApi *api = new CFtdcTraderApiImpl(&userApi);
	// Clear drops what the constructor recorded on the internal object, leaving only Release's
	// call, at slot 0.
	userApi.Clear();
	api->Release();
	EXPECT_EQ(std::vector<int>{0}, userApi.Slots());
}

TEST_F(CTraderForwarding, RelaysTheNamedCallbacksInOrderAndNoOther)
{
	// Sends every internal callback once. Filtering by relayed names gives exactly what the
	// program must see, in the same order and with the same arguments.
	std::vector<TFacadeCall> sent = CallEveryUserCallback(Internal());
	ASSERT_EQ(static_cast<size_t>(TOTAL_USER_SPI_SLOTS), sent.size());
	std::vector<TFacadeCall> relayed = OnlyRelayed(sent);
	ASSERT_EQ(static_cast<size_t>(TOTAL_TRADER_SPI_SLOTS), relayed.size());
	EXPECT_EQ(relayed, m_spi.Calls());
	// Relaying a callback must not call back into the internal object.
	EXPECT_TRUE(m_userApi.Slots().empty());
}

TEST_F(CTraderForwarding, WithoutCallbackObjectEveryCallbackIsDroppedWhileRequestsStillGoOut)
{
	// With no callback object the callbacks are dropped. An order request still reaches the
	// internal slot 33.
	m_api->RegisterSpi(nullptr);
	CallEveryUserCallback(Internal());
	EXPECT_TRUE(m_spi.Calls().empty());

	COrvexFtdcInputOrderField order = {};
	EXPECT_EQ(0, m_api->ReqOrderInsert(&order, 3));
	EXPECT_EQ(std::vector<int>{33}, m_userApi.Slots());

	// A callback object registered later receives only the later events.
	m_api->RegisterSpi(&m_spi);
	Internal()->OnFrontConnected();
	ASSERT_EQ(1u, m_spi.Calls().size());
	EXPECT_EQ("OnFrontConnected", m_spi.Calls()[0].name);
}

TEST(TraderFactory, VersionIsTheInternalTextWithTheProjectVersion)
{
	const char *version = COrvexFtdcTraderApi::GetApiVersion();
	EXPECT_STREQ(COrvexFtdcUserApi::GetApiVersion(), version);
	EXPECT_NE(nullptr, strstr(version, ORVEX_PROJECT_VERSION));
}

TEST(TraderFactory, CreatesAFacadeOverANewInternalObjectAndReleasesItWithoutInit)
{
	CTempDir dir;
	COrvexFtdcTraderApi *api = COrvexFtdcTraderApi::CreateFtdcTraderApi(dir.Prefix().c_str());
	ASSERT_NE(nullptr, api);
	char front[] = "tcp://127.0.0.1:1";
	// Init is never called, so the facade has no front session when the order is sent.
	api->RegisterFront(front);
	COrvexFtdcInputOrderField order = {};
	EXPECT_EQ(-1, api->ReqOrderInsert(&order, 1));  // no front session yet
	api->Release();
}

}  // namespace
