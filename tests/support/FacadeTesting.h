// Helpers of the facade tests: a check of the facade slot lists, and a check that one
// facade operation reaches exactly one internal slot with its arguments unchanged. Test
// thread only.
#ifndef ORVEX_TESTS_SUPPORT_FACADETESTING_H
#define ORVEX_TESTS_SUPPORT_FACADETESTING_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "support/VirtualSlot.h"
#include "support/recorders/RecordingUserApi.h"

// One operation or callback of a facade interface: its slot as transcribed and as found, and
// the internal slot it forwards to or relays (-1 for the facade's own operations).
struct TFacadeSlot
{
	const char *name;
	int expected;
	ptrdiff_t actual;
	int expectedInternal;
	ptrdiff_t actualInternal;
};

// Each entry stands at its own index, at the transcribed slot, over the transcribed internal slot.
inline void ExpectFacadeSlots(const TFacadeSlot *slots, size_t count, size_t expectedCount)
{
	ASSERT_EQ(expectedCount, count);
	for (size_t i = 0; i < count; ++i) {
		SCOPED_TRACE(slots[i].name);
		EXPECT_EQ(static_cast<int>(i), slots[i].expected);
		EXPECT_EQ(slots[i].expected, slots[i].actual);
		EXPECT_EQ(slots[i].expectedInternal, slots[i].actualInternal);
	}
}

// Hands out arguments that cannot be mistaken for each other: pointers into distinct zeroed
// buffers large enough for any record, distinct ints, the last resume type.
class CDistinctArguments
{
public:
	template <class T>
	T Make()
	{
		int index = m_next++;
		if constexpr (std::is_pointer_v<T>)
			return reinterpret_cast<T>(m_buffers[index]);
		else if constexpr (std::is_enum_v<T>)
			return static_cast<T>(2);
		else
			return static_cast<T>(7000 + index);
	}

private:
	alignas(16) char m_buffers[4][8192] = {};
	int m_next = 0;
};

template <class T>
intptr_t AsValue(T value)
{
	if constexpr (std::is_pointer_v<T>)
		return reinterpret_cast<intptr_t>(value);
	else
		return static_cast<intptr_t>(value);
}

// Calls op on api with distinct arguments and expects exactly one call on the recording
// internal object, at internalSlot, with the same arguments, and the recorded result back.
template <class TApi, class R, class... A>
void ExpectForward(TApi *api, CRecordingUserApi &userApi, R (TApi::*op)(A...), const char *name, int internalSlot)
{
	SCOPED_TRACE(name);
	CDistinctArguments maker;
	std::tuple<A...> args{maker.template Make<A>()...};
	userApi.Clear();
	userApi.SetResult(-12345);
	if constexpr (std::is_void_v<R>)
	{
		std::apply([&](A... a) { (api->*op)(a...); }, args);
	}
	else
	{
		R result = std::apply([&](A... a) { return (api->*op)(a...); }, args);
		if constexpr (std::is_same_v<R, int>)
			EXPECT_EQ(-12345, result);
		else
			EXPECT_EQ(userApi.TradingDay(), result);
	}
	std::vector<intptr_t> expected = std::apply([](A... a) { return std::vector<intptr_t>{AsValue(a)...}; }, args);
	ASSERT_EQ(std::vector<int>{internalSlot}, userApi.Slots());
	EXPECT_EQ(name, userApi.Calls()[0].name);
	EXPECT_EQ(expected, userApi.Calls()[0].args);
}

#endif
