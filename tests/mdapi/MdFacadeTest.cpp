// The market-data facade: slot orders against a hand transcription, each bracketed operation
// reaching its internal slot unchanged, exactly the named callbacks relayed, the login-mode
// step, and the factory.
#include <stdlib.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvexFtdcMdApi.h"
#include "OrvexFtdcUserApi.h"
#include "ftddata/FtdTotals.h"
#include "mdapi/FtdcMdApiImpl.h"
#include "support/FacadeTesting.h"
#include "support/TempDir.h"
#include "support/recorders/RecordingMdSpi.h"
#include "support/recorders/RecordingUserApi.h"
#include "support/recorders/UserCallbackCaller.h"

namespace {

#define MD_API_SLOT(slot, result, name, params, internal) \
	{#name, slot, VirtualSlot(static_cast<result(COrvexFtdcMdApi::*) params>(&COrvexFtdcMdApi::name)), internal, \
		VirtualSlot(static_cast<result(COrvexFtdcUserApi::*) params>(&COrvexFtdcUserApi::name))},
#define MD_OWN_SLOT(slot, result, name, params) \
	{#name, slot, VirtualSlot(static_cast<result(COrvexFtdcMdApi::*) params>(&COrvexFtdcMdApi::name)), -1, -1},
#define MD_SPI_SLOT(slot, name, params, internal)
const TFacadeSlot API_SLOTS[] = {
#include "MdSlots.inc"
};
#undef MD_API_SLOT
#undef MD_OWN_SLOT
#undef MD_SPI_SLOT

#define MD_API_SLOT(slot, result, name, params, internal)
#define MD_OWN_SLOT(slot, result, name, params)
#define MD_SPI_SLOT(slot, name, params, internal) \
	{#name, slot, VirtualSlot(static_cast<void(COrvexFtdcMdSpi::*) params>(&COrvexFtdcMdSpi::name)), internal, \
		VirtualSlot(static_cast<void(COrvexFtdcUserSpi::*) params>(&COrvexFtdcUserSpi::name))},
const TFacadeSlot SPI_SLOTS[] = {
#include "MdSlots.inc"
};
#undef MD_API_SLOT
#undef MD_OWN_SLOT
#undef MD_SPI_SLOT

class CApiProbe : public COrvexFtdcMdApi
{
public:
	virtual void Probe() = 0;
};

class CSpiProbe : public COrvexFtdcMdSpi
{
public:
	virtual void Probe() {}
};

TEST(MdSlotOrder, MdApiHasItsOperationsInOrderEachAtItsInternalSlot)
{
	ExpectFacadeSlots(API_SLOTS, sizeof(API_SLOTS) / sizeof(API_SLOTS[0]), TOTAL_MD_API_SLOTS);
}

TEST(MdSlotOrder, MdSpiHasItsCallbacksInOrderEachRelayingItsInternalSlot)
{
	ExpectFacadeSlots(SPI_SLOTS, sizeof(SPI_SLOTS) / sizeof(SPI_SLOTS[0]), TOTAL_MD_SPI_SLOTS);
}

TEST(MdSlotOrder, NeitherInterfaceHasADestructorSlot)
{
	EXPECT_EQ(TOTAL_MD_API_SLOTS, VirtualSlot(&CApiProbe::Probe));
	EXPECT_EQ(TOTAL_MD_SPI_SLOTS, VirtualSlot(&CSpiProbe::Probe));
}

class CMdFacade : public testing::Test
{
protected:
	void SetUp() override
	{
		m_facade = new CFtdcMdApiImpl(&m_userApi);
		m_api = m_facade;
		m_api->RegisterSpi(&m_spi);
	}
	void TearDown() override { m_api->Release(); }

	CRecordingUserApi m_userApi;
	CRecordingMdSpi m_spi;
	CFtdcMdApiImpl *m_facade = nullptr;
	COrvexFtdcMdApi *m_api = nullptr;
};

TEST_F(CMdFacade, IsTheMdInterfaceFirstAndRegistersItselfAsTheInternalCallbackObject)
{
	EXPECT_EQ(static_cast<void *>(m_facade), static_cast<void *>(static_cast<COrvexFtdcMdApi *>(m_facade)));
	EXPECT_EQ(static_cast<COrvexFtdcUserSpi *>(m_facade), m_userApi.Spi());
	m_userApi.Clear();
	CRecordingMdSpi other;
	m_api->RegisterSpi(&other);  // stays with the facade
	EXPECT_TRUE(m_userApi.Slots().empty());
	m_api->RegisterSpi(&m_spi);
}

TEST_F(CMdFacade, EachBracketedOperationReachesItsInternalSlotUnchanged)
{
	int forwarded = 0;
#define MD_API_SLOT(slot, result, name, params, internal) \
	ExpectForward(m_api, m_userApi, static_cast<result(COrvexFtdcMdApi::*) params>(&COrvexFtdcMdApi::name), #name, \
		internal); \
	++forwarded;
#define MD_OWN_SLOT(slot, result, name, params)
#define MD_SPI_SLOT(slot, name, params, internal)
#include "MdSlots.inc"
#undef MD_API_SLOT
#undef MD_OWN_SLOT
#undef MD_SPI_SLOT
	EXPECT_EQ(TOTAL_MD_API_FORWARDS, forwarded);
}

TEST_F(CMdFacade, RegisterNsvcUserInfoForcesLoginMode0InTheCallersRecord)
{
	COrvexFtdcNsvcUserInfoField info = {};
	strcpy(info.BrokerID, "1001");
	info.LoginMode = '1';
	m_userApi.Clear();
	m_api->RegisterNsvcUserInfo(&info);
	ASSERT_EQ(std::vector<int>{6}, m_userApi.Slots());
	EXPECT_EQ(std::vector<intptr_t>{reinterpret_cast<intptr_t>(&info)}, m_userApi.Calls()[0].args);
	EXPECT_EQ('0', info.LoginMode);
	EXPECT_STREQ("1001", info.BrokerID);
}

TEST_F(CMdFacade, RelaysTheNamedCallbacksInOrderAndNoOther)
{
	std::set<std::string> names;
#define MD_API_SLOT(slot, result, name, params, internal)
#define MD_OWN_SLOT(slot, result, name, params)
#define MD_SPI_SLOT(slot, name, params, internal) names.insert(#name);
#include "MdSlots.inc"
#undef MD_API_SLOT
#undef MD_OWN_SLOT
#undef MD_SPI_SLOT
	m_userApi.Clear();
	std::vector<TFacadeCall> relayed;
	for (const TFacadeCall &call : CallEveryUserCallback(m_facade))
		if (names.count(call.name) != 0)
			relayed.push_back(call);
	ASSERT_EQ(static_cast<size_t>(TOTAL_MD_SPI_SLOTS), relayed.size());
	EXPECT_EQ(relayed, m_spi.Calls());
	EXPECT_TRUE(m_userApi.Slots().empty());
}

TEST_F(CMdFacade, WithoutCallbackObjectEveryCallbackIsDroppedWhileRequestsStillGoOut)
{
	m_api->RegisterSpi(nullptr);
	CallEveryUserCallback(m_facade);
	EXPECT_TRUE(m_spi.Calls().empty());
	char instrument[] = "rb2605";
	char *instruments[] = {instrument};
	m_userApi.Clear();
	m_userApi.SetResult(-1);
	EXPECT_EQ(-1, m_api->SubscribeMarketData(instruments, 1));
	EXPECT_EQ(std::vector<int>{8}, m_userApi.Slots());
}

TEST_F(CMdFacade, ReleaseReleasesTheInternalObject)
{
	CRecordingUserApi userApi;
	COrvexFtdcMdApi *api = new CFtdcMdApiImpl(&userApi);
	userApi.Clear();
	api->Release();
	EXPECT_EQ(std::vector<int>{0}, userApi.Slots());
}

TEST(MdFactory, VersionIsTheInternalTextWithTheProjectVersion)
{
	const char *version = COrvexFtdcMdApi::GetApiVersion();
	EXPECT_STREQ(COrvexFtdcUserApi::GetApiVersion(), version);
	EXPECT_NE(nullptr, strstr(version, ORVEX_PROJECT_VERSION));
}

TEST(MdFactory, CreatesAFacadeForEachSwitchCombinationAndReleasesItWithoutInit)
{
	const bool switches[][2] = {{false, false}, {false, true}, {true, false}, {true, true}};
	for (const auto &s : switches)
	{
		SCOPED_TRACE(testing::Message() << "udp " << s[0] << " multicast " << s[1]);
		CTempDir dir;
		COrvexFtdcMdApi *api = COrvexFtdcMdApi::CreateFtdcMdApi(dir.Prefix().c_str(), s[0], s[1]);
		ASSERT_NE(nullptr, api);
		char instrument[] = "rb2605";
		char *instruments[] = {instrument};
		EXPECT_EQ(-1, api->SubscribeMarketData(instruments, 1));  // no front session yet
		api->Release();
	}
}

}  // namespace
