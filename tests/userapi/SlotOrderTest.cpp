// The slot order of both user API interfaces, proved through the Itanium C++ ABI: a pointer
// to a virtual member function holds 1 + 8 * slot in its first word. Each pointer is cast to
// the exact member-function type of the transcription, so a wrong parameter list or result
// type does not compile.
#include <stddef.h>
#include <string.h>

#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "OrvexFtdcUserApi.h"
#include "ftddata/FtdTotals.h"
#include "support/VirtualSlot.h"

namespace {

struct TSlot
{
	int expected;
	const char *name;
	ptrdiff_t actual;   // -1 when the pointer is not a virtual one
};

#define USER_API_SLOT(slot, result, name, params) \
	{slot, #name, VirtualSlot(static_cast<result(COrvexFtdcUserApi::*) params>(&COrvexFtdcUserApi::name))},
const TSlot API_SLOTS[] = {
#include "SlotUserApi.inc"
};
#undef USER_API_SLOT

#define USER_SPI_SLOT(slot, name, params) \
	{slot, #name, VirtualSlot(static_cast<void(COrvexFtdcUserSpi::*) params>(&COrvexFtdcUserSpi::name))},
const TSlot SPI_SLOTS[] = {
#include "SlotUserSpi.inc"
};
#undef USER_SPI_SLOT

// One virtual function more: it takes the first slot after the interface's own.
class CApiProbe : public COrvexFtdcUserApi
{
public:
	virtual void Probe() {}
};

class CSpiProbe : public COrvexFtdcUserSpi
{
public:
	virtual void Probe() {}
};

void ExpectSlotsInOrder(const TSlot *slots, size_t count)
{
	std::set<std::string> names;
	for (size_t i = 0; i < count; i++) {
		EXPECT_EQ(slots[i].expected, static_cast<int>(i)) << "transcription out of order at " << slots[i].name;
		EXPECT_EQ(slots[i].actual, slots[i].expected) << slots[i].name;
		EXPECT_TRUE(names.insert(slots[i].name).second) << slots[i].name << " twice";
	}
}

} // namespace

TEST(SlotOrder, UserApiOperationsSitInTheirSlotsWithTheirSignatures)
{
	ASSERT_EQ(sizeof(API_SLOTS) / sizeof(API_SLOTS[0]), static_cast<size_t>(TOTAL_USER_API_SLOTS));
	ExpectSlotsInOrder(API_SLOTS, TOTAL_USER_API_SLOTS);
}

TEST(SlotOrder, UserSpiCallbacksSitInTheirSlotsWithTheirSignatures)
{
	ASSERT_EQ(sizeof(SPI_SLOTS) / sizeof(SPI_SLOTS[0]), static_cast<size_t>(TOTAL_USER_SPI_SLOTS));
	ExpectSlotsInOrder(SPI_SLOTS, TOTAL_USER_SPI_SLOTS);
}

TEST(SlotOrder, NeitherInterfaceHasADestructorSlot)
{
	static_assert(std::is_polymorphic<COrvexFtdcUserApi>::value, "virtual operations");
	static_assert(std::is_polymorphic<COrvexFtdcUserSpi>::value, "virtual callbacks");
	static_assert(!std::has_virtual_destructor<COrvexFtdcUserApi>::value, "no destructor slot");
	static_assert(!std::has_virtual_destructor<COrvexFtdcUserSpi>::value, "no destructor slot");
	// Slot 0 is the first operation, and the slot after the last one is free.
	EXPECT_EQ(VirtualSlot(&COrvexFtdcUserApi::Release), 0);
	EXPECT_EQ(VirtualSlot(&COrvexFtdcUserSpi::OnFrontConnected), 0);
	EXPECT_EQ(VirtualSlot(&CApiProbe::Probe), TOTAL_USER_API_SLOTS);
	EXPECT_EQ(VirtualSlot(&CSpiProbe::Probe), TOTAL_USER_SPI_SLOTS);
	// Nothing but the virtual table pointer: no data members.
	EXPECT_EQ(sizeof(COrvexFtdcUserApi), sizeof(void *));
	EXPECT_EQ(sizeof(COrvexFtdcUserSpi), sizeof(void *));
}
