#include <gtest/gtest.h>

#include <memory>

#include "support/NetTestSupport.h"
#include "xmpprotocol/XMPPackage.h"
#include "xmpprotocol/XMPProtocol.h"

namespace {

// The XMP layer between a capture layer (what it sends) and a record layer attached with
// id 2 (what it routes), with its failure events recorded; the clock is stepped by hand.
class XMPProtocolTest : public testing::Test
{
protected:
	XMPProtocolTest()
		: reactor(owner.get()), bottom(reactor), xmp(new CXMPProtocol(reactor)),
		  upper(reactor), events(reactor)
	{
		xmp->AttachLower(&bottom, 0);
		upper.AttachLower(xmp, 2);
		xmp->RegisterErrorHandler(&events);
	}
	~XMPProtocolTest() override
	{
		upper.DetachLower(xmp);
		delete xmp;
	}

	// Feeds bytes as the channel protocol would: appended behind what is still unread.
	int Feed(const std::string &bytes)
	{
		pending += bytes;
		CPackage lower;
		LoadPackage(lower, pending);
		int r = xmp->HandlePackage(&lower, &bottom);
		pending = Window(lower);
		return r;
	}

	int SendData(const std::string &body)
	{
		CPackage pkg;
		pkg.ConstructAllocate(static_cast<int>(body.size()), upper.GetHeaderRoom());
		pkg.Allocate(static_cast<int>(body.size()));
		memcpy(pkg.Address(), body.data(), body.size());
		return xmp->Push(&pkg, &upper);
	}

	int Count(int eventId) const
	{
		int n = 0;
		for (const auto &e : events.events)
			n += e.first == eventId;
		return n;
	}

	CManualClock clock;
	// Declared first so that it outlives the handlers below.
	std::unique_ptr<CSteppedReactor> owner{new CSteppedReactor(&clock)};
	CSteppedReactor *reactor;
	CCaptureLayer bottom;
	CXMPProtocol *xmp;
	CRecordLayer upper;
	CEventRecorder events;
	std::string pending;
};

const char kHeartbeat[] = "00 02 00 00 05 00";

TEST_F(XMPProtocolTest, SetHeartbeatTimeout120SendsTheWriteTimeoutFrame)
{
	// (120 - 1) / 3 = 39 = 0x27, big-endian in the 4 data bytes of tag 7.
	xmp->SetHeartbeatTimeout(120);
	ASSERT_EQ(1u, bottom.frames.size());
	EXPECT_EQ(Hex("00 06 00 00 07 04 00 00 00 27"), bottom.frames[0]);
	EXPECT_EQ(120u, xmp->GetReadTimeout());
	EXPECT_EQ(60u, xmp->GetWarningThreshold());
}

TEST_F(XMPProtocolTest, HeartbeatTimeoutEdgeValues)
{
	xmp->SetHeartbeatTimeout(30); // the current value: nothing changes, nothing is sent
	EXPECT_TRUE(bottom.frames.empty());
	xmp->SetHeartbeatTimeout(2); // read time-out 4, warning 1, asks for (4 - 1) / 3 = 1
	EXPECT_EQ(4u, xmp->GetReadTimeout());
	EXPECT_EQ(1u, xmp->GetWarningThreshold());
	ASSERT_EQ(1u, bottom.frames.size());
	EXPECT_EQ(Hex("00 06 00 00 07 04 00 00 00 01"), bottom.frames[0]);
}

TEST_F(XMPProtocolTest, SendsHeartbeatFrame)
{
	xmp->SendHeartbeat();
	ASSERT_EQ(1u, bottom.frames.size());
	EXPECT_EQ(Hex(kHeartbeat), bottom.frames[0]);
}

TEST_F(XMPProtocolTest, DataFramesGoOutWithTheUppersTypeAndNoExtension)
{
	EXPECT_EQ(0, SendData("abc"));
	ASSERT_EQ(1u, bottom.frames.size());
	EXPECT_EQ(Hex("02 00 00 03") + "abc", bottom.frames[0]);
}

TEST_F(XMPProtocolTest, HeartbeatArrivingByteByByteIsRoutedNowhere)
{
	std::string hb = Hex(kHeartbeat);
	xmp->SetHeartbeatTimeout(120);
	reactor->Seconds(50);
	for (size_t i = 0; i + 1 < hb.size(); i++) {
		EXPECT_EQ(0, Feed(hb.substr(i, 1)));
		EXPECT_EQ(static_cast<int>(i + 1), static_cast<int>(pending.size()));
	}
	EXPECT_EQ(0, Feed(hb.substr(5)));
	EXPECT_TRUE(pending.empty());
	EXPECT_TRUE(upper.bodies.empty());
	// The clocks were refreshed at 50 s: no warning until 60 s after that.
	reactor->Seconds(60);
	EXPECT_EQ(0, Count(EVENT_SILENCE_WARNING));
	reactor->Seconds(1);
	EXPECT_EQ(1, Count(EVENT_SILENCE_WARNING));
}

TEST_F(XMPProtocolTest, DataFrameReachesTheUpperLayer)
{
	EXPECT_EQ(0, Feed(Hex("02 00 00 02 AA BB 05 00 00 01 CC")));
	ASSERT_EQ(1u, upper.bodies.size());
	EXPECT_EQ(Hex("AA BB"), upper.bodies[0]);
	EXPECT_TRUE(pending.empty()); // the type-5 frame found no upper and was dropped
}

struct MalformedCase
{
	const char *name;
	const char *bytes;
	int result;
};

TEST_F(XMPProtocolTest, MalformedFramesRaise0x2003AndStayUnconsumed)
{
	const MalformedCase cases[] = {
		{"body length 4097, part of the body", "02 00 10 01 AA BB", -2},
		{"body length 4097, header only", "02 00 10 01", -2},
		{"extension length 1", "00 01 00 00 05", -3},
		{"extension length 128", "00 80 00 00", -3},
		{"good frame, then extension length 1", "02 00 00 01 AA 00 01 00 00", -3},
	};
	for (const MalformedCase &c : cases) {
		SCOPED_TRACE(c.name);
		events.events.clear();
		pending.clear();
		EXPECT_EQ(c.result, Feed(Hex(c.bytes)));
		EXPECT_EQ(1, Count(EVENT_BAD_XMP_FRAME));
		EXPECT_FALSE(pending.empty());
	}
}

TEST_F(XMPProtocolTest, ExtensionLength127IsAccepted)
{
	std::string frame = Hex("02 7F 00 01");
	frame += std::string(1, '\x09') + std::string(1, '\x7D') + std::string(125, 'e');
	frame += "Z";
	EXPECT_EQ(0, Feed(frame));
	ASSERT_EQ(1u, upper.bodies.size());
	EXPECT_EQ("Z", upper.bodies[0]);
	EXPECT_EQ(0, Count(EVENT_BAD_XMP_FRAME));
}

TEST_F(XMPProtocolTest, WriteTimeoutFromThePeerSetsTheSendInterval)
{
	EXPECT_EQ(0, Feed(Hex("00 06 00 00 07 04 00 00 00 27")));
	EXPECT_EQ(39u, xmp->GetSendInterval());
	EXPECT_TRUE(bottom.frames.empty());
	EXPECT_TRUE(upper.bodies.empty());
}

TEST_F(XMPProtocolTest, WriteTimeoutInModeOneAlsoMovesTheReadTimeout)
{
	xmp->SetHeartbeatMode(1);
	EXPECT_EQ(0, Feed(Hex("00 06 00 00 07 04 00 00 00 27")));
	EXPECT_EQ(121u, xmp->GetReadTimeout()); // 3 * 39 + 4
	ASSERT_EQ(1u, bottom.frames.size());
	EXPECT_EQ(Hex("00 06 00 00 07 04 00 00 00 28"), bottom.frames[0]); // 40
}

TEST_F(XMPProtocolTest, WriteTimeoutWithTheWrongDataLengthIsIgnored)
{
	// Data length 3 in a 6-byte extension; data length 4 in a 2-byte extension (the four
	// bytes would have to come from an earlier frame).
	EXPECT_EQ(0, Feed(Hex("00 06 00 00 07 03 00 00 00 27")));
	EXPECT_EQ(0, Feed(Hex("00 06 00 00 07 04 00 00 00 27")));
	EXPECT_EQ(39u, xmp->GetSendInterval());
	EXPECT_EQ(0, Feed(Hex("00 02 00 00 07 04")));
	EXPECT_EQ(39u, xmp->GetSendInterval());
	EXPECT_EQ(0, Feed(Hex("00 05 00 00 07 04 00 00 09")));
	EXPECT_EQ(39u, xmp->GetSendInterval());
}

TEST_F(XMPProtocolTest, SilenceWarnsWith61ThenTimesOutPast120)
{
	xmp->SetHeartbeatTimeout(120);
	reactor->Seconds(60);
	EXPECT_EQ(0, Count(EVENT_SILENCE_WARNING));
	reactor->Seconds(1);
	ASSERT_EQ(1, Count(EVENT_SILENCE_WARNING));
	EXPECT_EQ(61u, events.events.back().second);
	reactor->Seconds(59); // 120 s of silence: not yet past the read time-out
	EXPECT_EQ(0, Count(EVENT_READ_TIMEOUT));
	reactor->Seconds(1);
	EXPECT_EQ(1, Count(EVENT_READ_TIMEOUT));
	EXPECT_EQ(1, Count(EVENT_SILENCE_WARNING)); // the time-out comes before a second warning
}

TEST_F(XMPProtocolTest, HeartbeatAfterTheSendIntervalPostponedByData)
{
	std::string hb = Hex(kHeartbeat);
	reactor->Seconds(14);
	EXPECT_TRUE(bottom.frames.empty());
	reactor->Seconds(1);
	ASSERT_EQ(1u, bottom.frames.size());
	EXPECT_EQ(hb, bottom.frames[0]);
	reactor->Seconds(10);
	Feed(hb);      // keeps the line alive past the 30 s read time-out
	SendData("x"); // at 25 s: the next heartbeat moves to 40 s
	reactor->Seconds(14);
	EXPECT_EQ(2u, bottom.frames.size());
	reactor->Seconds(1);
	ASSERT_EQ(3u, bottom.frames.size());
	EXPECT_EQ(hb, bottom.frames[2]);
}

TEST_F(XMPProtocolTest, FailingHeartbeatRaises0x2002)
{
	bottom.pushResult = -1;
	reactor->Seconds(15);
	EXPECT_EQ(1, Count(EVENT_HEARTBEAT_FAILED));
}

TEST_F(XMPProtocolTest, DisabledHeartbeatNeitherSendsNorTimesOut)
{
	xmp->EnableHeartbeat(false);
	reactor->Seconds(200);
	EXPECT_TRUE(bottom.frames.empty());
	EXPECT_TRUE(events.events.empty());
}

} // namespace
