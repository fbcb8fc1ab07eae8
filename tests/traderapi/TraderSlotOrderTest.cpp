// The trading interfaces' slot orders, proved through the Itanium C++ ABI against a hand
// transcription. Each pointer is cast to the exact member-function type, so a wrong parameter
// list or result does not compile; each forwarded operation and relayed callback is also found
// at its internal slot with the same signature.
#include <vector>

#include <gtest/gtest.h>

#include "OrvexFtdcTraderApi.h"
#include "OrvexFtdcUserApi.h"
#include "ftddata/FtdTotals.h"
#include "support/FacadeTesting.h"
#include "traderapi/FtdcTraderApiImpl.h"

namespace {

#define TRADER_API_SLOT(slot, result, name, params, internal) \
	{#name, slot, VirtualSlot(static_cast<result(COrvexFtdcTraderApi::*) params>(&COrvexFtdcTraderApi::name)), \
		internal, VirtualSlot(static_cast<result(COrvexFtdcUserApi::*) params>(&COrvexFtdcUserApi::name))},
#define TRADER_OWN_SLOT(slot, result, name, params) \
	{#name, slot, VirtualSlot(static_cast<result(COrvexFtdcTraderApi::*) params>(&COrvexFtdcTraderApi::name)), -1, -1},
#define TRADER_SPI_SLOT(slot, name, params, internal)
const TFacadeSlot API_SLOTS[] = {
#include "TraderSlots.inc"
};
#undef TRADER_API_SLOT
#undef TRADER_OWN_SLOT
#undef TRADER_SPI_SLOT

#define TRADER_API_SLOT(slot, result, name, params, internal)
#define TRADER_OWN_SLOT(slot, result, name, params)
#define TRADER_SPI_SLOT(slot, name, params, internal) \
	{#name, slot, VirtualSlot(static_cast<void(COrvexFtdcTraderSpi::*) params>(&COrvexFtdcTraderSpi::name)), \
		internal, VirtualSlot(static_cast<void(COrvexFtdcUserSpi::*) params>(&COrvexFtdcUserSpi::name))},
const TFacadeSlot SPI_SLOTS[] = {
#include "TraderSlots.inc"
};
#undef TRADER_API_SLOT
#undef TRADER_OWN_SLOT
#undef TRADER_SPI_SLOT

// One virtual function more takes the first slot after the interface's own; a destructor
// slot would push it two further.
class CApiProbe : public COrvexFtdcTraderApi
{
public:
	virtual void Probe() = 0;
};

class CSpiProbe : public COrvexFtdcTraderSpi
{
public:
	virtual void Probe() {}
};

TEST(TraderSlotOrder, TraderApiHasItsOperationsInOrderEachAtItsInternalSlot)
{
	ExpectFacadeSlots(API_SLOTS, sizeof(API_SLOTS) / sizeof(API_SLOTS[0]), TOTAL_TRADER_API_SLOTS);
}

TEST(TraderSlotOrder, TraderSpiHasItsCallbacksInOrderEachRelayingItsInternalSlot)
{
	ExpectFacadeSlots(SPI_SLOTS, sizeof(SPI_SLOTS) / sizeof(SPI_SLOTS[0]), TOTAL_TRADER_SPI_SLOTS);
}

TEST(TraderSlotOrder, NeitherInterfaceHasADestructorSlot)
{
	EXPECT_EQ(TOTAL_TRADER_API_SLOTS, VirtualSlot(&CApiProbe::Probe));
	EXPECT_EQ(TOTAL_TRADER_SPI_SLOTS, VirtualSlot(&CSpiProbe::Probe));
}

TEST(TraderSlotOrder, FacadeIsTheTradingInterfaceFirstAndTheInternalCallbackObjectSecond)
{
	CRecordingUserApi userApi;
	CFtdcTraderApiImpl *facade = new CFtdcTraderApiImpl(&userApi);
	EXPECT_EQ(static_cast<void *>(facade), static_cast<void *>(static_cast<COrvexFtdcTraderApi *>(facade)));
	EXPECT_NE(static_cast<void *>(facade), static_cast<void *>(static_cast<COrvexFtdcUserSpi *>(facade)));
	EXPECT_EQ(static_cast<COrvexFtdcUserSpi *>(facade), userApi.Spi());
	facade->Release();
}

}  // namespace
