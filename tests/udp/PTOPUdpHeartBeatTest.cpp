/*
 * Checks the PTOP datagram heartbeat package: building one writes two bytes at the buffer start
 * and routes to id 1. Recognising one looks only at the length.
 */
#include <memory>

#include <gtest/gtest.h>

#include "ptopudpchannelprotocol/PTOPUdpHeartBeatPackage.h"
#include "support/Hex.h"

namespace {

TEST(PTOPUdpHeartBeatPackage, HeartbeatIsTheTwoBytes607E)
{
	CPTOPUdpHeartBeatPackage p;
	p.ConstructAllocate(1024, 0);
	EXPECT_EQ(p.MakePTOPUdpHeartBeatPackage(), 2);
	// '`' then '~'
	EXPECT_EQ(ToHex(p.Address(), p.Length()), "60 7E");
	EXPECT_EQ(p.Address(), p.GetBuffer()->Data());
	EXPECT_EQ(p.GetActiveID(), 1);
	EXPECT_EQ(p.ValidPackage(), 2);
	EXPECT_EQ(p.MakePackage(), 0);

	// Without ConstructAllocate there is no buffer, so building fails with -1.
	CPTOPUdpHeartBeatPackage unbuffered;
	EXPECT_EQ(unbuffered.MakePTOPUdpHeartBeatPackage(), -1);
}

TEST(PTOPUdpHeartBeatPackage, AnyTwoByteDatagramCountsAsAHeartbeat)
{
	char bytes[] = "#~x";
	CPTOPUdpHeartBeatPackage p;
	for (int length = 0; length <= 3; length++) {
		p.SetData(bytes, length);
		EXPECT_EQ(CPTOPUdpHeartBeatPackage::IsHeartBeat(&p), length == 2) << length;
	}
}

} // namespace
