/*
 * Tests the compression layer that sits between an upper layer and the one below it. On send, it
 * prefixes each frame with the upper layer's id and a method byte, and applies the zero-run code
 * only when that id's method is 3 and the coded body is strictly shorter. On receive, it reads
 * those two bytes, undoes the code for method 3, and passes the body to the upper layer attached
 * under that id. CompressSend stacks a capture layer, the compression layer and a record layer.
 * CompressReceive feeds frames straight into HandlePackage.
 */
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "compressprotocol/CompressProtocol.h"
#include "support/Hex.h"
#include "support/NetTestSupport.h"

namespace {

// Turns hex text into raw bytes held in a string.
std::string Bytes(const std::string &hex)
{
	std::vector<unsigned char> b = FromHex(hex);
	return std::string(b.begin(), b.end());
}

std::string HexOf(const std::string &bytes)
{
	return ToHex(bytes.data(), bytes.size());
}

// capture <- compression <- upper (id 1); what the upper pushes comes out at the bottom.
class CompressSend : public testing::Test
{
protected:
	// The layer sits on the capture layer under id 2, and the upper layer on the layer under id 1;
	// the destructor detaches in reverse order.
	CompressSend()
	{
		layer.AttachLower(&bottom, 2);
		upper.AttachLower(&layer, 1);
	}
	~CompressSend() override
	{
		upper.DetachLower(&layer);
		layer.DetachLower(&bottom);
	}
	// Allocating with the upper layer's header room leaves space before the body for the layer's
	// two bytes. Returns the last frame captured, or empty if none was.
	std::string Send(const std::string &frame)
	{
		CPackage p;
		p.ConstructAllocate(static_cast<int>(frame.size()), upper.GetHeaderRoom());
		p.Allocate(static_cast<int>(frame.size()));
		if (!frame.empty())
			memcpy(p.Address(), frame.data(), frame.size());
		EXPECT_EQ(0, layer.Push(&p, &upper));
		return bottom.frames.empty() ? std::string() : bottom.frames.back();
	}
	CSelectReactor reactor;
	CCaptureLayer bottom{&reactor};
	CCompressProtocol layer{&reactor};
	CRecordLayer upper{&reactor};
};

// Expected frames: {upper id 01, method} then the frame, zero-run coded by hand from the
// code table when the method is 03 (run of n zeros = E0+n, bytes E0..EF escaped by E0).
TEST_F(CompressSend, UsesZeroRunOnlyWhenStrictlyShorter)
{
	struct Case
	{
		const char *name;
		unsigned char method;
		std::string frame;
		const char *wire;
	} cases[] = {
		{"no table entry", 0, Bytes("00 00 00 41 E5 00"), "01 00 00 00 00 41 E5 00"},
		{"example: 6 bytes become 5", 3, Bytes("00 00 00 41 E5 00"), "01 03 E3 41 E0 E5 E1"},
		{"16 zeros", 3, std::string(16, '\0'), "01 03 EF E1"},
		{"20 zeros", 3, std::string(20, '\0'), "01 03 EF E5"},
		{"nothing to shorten: same length goes plain", 3, "ABC", "01 00 41 42 43"},
		{"one zero: same length goes plain", 3, Bytes("41 00 42"), "01 00 41 00 42"},
		{"escapes make it longer: plain", 3, Bytes("E0 E1 00"), "01 00 E0 E1 00"},
		{"unknown method goes plain", 7, Bytes("00 00 00 00"), "01 00 00 00 00 00"},
	};
	// Each case builds a fresh stack so the method table and captured frames don't carry over;
	// method 0 leaves the table untouched. For 20 zeros, 15 code as EF and the remaining 5 as E5.
	for (const Case &c : cases) {
		CSelectReactor r;
		CCaptureLayer b(&r);
		CCompressProtocol l(&r);
		CRecordLayer u(&r);
		l.AttachLower(&b, 2);
		u.AttachLower(&l, 1);
		if (c.method != 0)
			l.SetCompressMethod(1, c.method);
		CPackage p;
		p.ConstructAllocate(static_cast<int>(c.frame.size()), u.GetHeaderRoom());
		p.Allocate(static_cast<int>(c.frame.size()));
		memcpy(p.Address(), c.frame.data(), c.frame.size());
		EXPECT_EQ(0, l.Push(&p, &u)) << c.name;
		ASSERT_EQ(1u, b.frames.size()) << c.name;
		EXPECT_EQ(c.wire, HexOf(b.frames[0])) << c.name;
		u.DetachLower(&l);
		l.DetachLower(&b);
	}
}

TEST_F(CompressSend, FirstTableEntryOfAnIdWins)
{
	// An id with no entry reads as method 0. A second Set for id 1 is ignored, so 3 stays.
	EXPECT_EQ(0, layer.GetCompressMethod(1));
	layer.SetCompressMethod(1, 3);
	layer.SetCompressMethod(1, 0);
	layer.SetCompressMethod(4, 9);
	EXPECT_EQ(3, layer.GetCompressMethod(1));
	EXPECT_EQ(9, layer.GetCompressMethod(4));
	EXPECT_EQ(0, layer.GetCompressMethod(2));
	EXPECT_EQ("01 03 EF E5", HexOf(Send(std::string(20, '\0'))));
}

TEST_F(CompressSend, PlainFramesAreNotCopied)
{
	CPackage p;
	p.ConstructAllocate(8, upper.GetHeaderRoom());
	p.Allocate(8);
	memset(p.Address(), 'x', 8);
	ASSERT_EQ(0, layer.Push(&p, &upper));
	ASSERT_EQ(1u, bottom.frames.size());
	// The header went into the reserve of the caller's own buffer.
	EXPECT_EQ(p.Address()[-2], 1);
	EXPECT_EQ(p.Address()[-1], 0);
}

// upper (id 1) <- compression; frames are handed to the layer as XMP passes its bodies up.
class CompressReceive : public testing::Test
{
protected:
	CompressReceive() { upper.AttachLower(&layer, 1); }
	~CompressReceive() override { upper.DetachLower(&layer); }
	// Hands the frame to the layer as if it came up from below.
	int Receive(const std::string &frame)
	{
		CPackage lower;
		LoadPackage(lower, frame);
		return layer.HandlePackage(&lower, nullptr);
	}
	CSelectReactor reactor;
	CCompressProtocol layer{&reactor};
	CRecordLayer upper{&reactor};
};

TEST_F(CompressReceive, DecodesZeroRunAndRoutesByUpperId)
{
	struct Case
	{
		const char *name;
		const char *frame;
		std::string delivered;
	} cases[] = {
		{"example decoded", "01 03 E3 41 E0 E5 E1", Bytes("00 00 00 41 E5 00")},
		{"EF is 15 zeros", "01 03 EF", std::string(15, '\0')},
		{"escaped escape", "01 03 E0 E0", Bytes("E0")},
		{"escape covers any byte", "01 03 E0 41", "A"},
		{"plain passes unchanged", "01 00 E1 E2", Bytes("E1 E2")},
		{"other methods pass unchanged", "01 05 E1 E2", Bytes("E1 E2")},
		{"lone trailing escape is left out", "01 03 41 E0", "A"},
	};
	for (const Case &c : cases) {
		upper.bodies.clear();
		EXPECT_EQ(0, Receive(Bytes(c.frame))) << c.name;
		ASSERT_EQ(1u, upper.bodies.size()) << c.name;
		EXPECT_EQ(HexOf(c.delivered), HexOf(upper.bodies[0])) << c.name;
	}
}

TEST_F(CompressReceive, UnknownUpperIdIsDropped)
{
	// Id 5 has no upper layer attached, so the frame is dropped while the call still returns 0.
	EXPECT_EQ(0, Receive(Bytes("05 00 41 42")));
	EXPECT_TRUE(upper.bodies.empty());
}

TEST_F(CompressReceive, FrameUnderTwoBytesIsNotAFrame)
{
	// A single byte holds no full header, so nothing is delivered.
	EXPECT_EQ(0, Receive(Bytes("01")));
	EXPECT_TRUE(upper.bodies.empty());
}

TEST_F(CompressReceive, DecodeBeyond8192DeliversExactlyWhatFits)
{
	// 547 x EF = 8205 zeros; the last run would cross 8192 and is left out whole:
	// 546 x 15 = 8190 fit.
	std::string frame = Bytes("01 03") + std::string(547, static_cast<char>(0xEF));
	EXPECT_EQ(0, Receive(frame));
	ASSERT_EQ(1u, upper.bodies.size());
	EXPECT_EQ(8190u, upper.bodies[0].size());
	upper.bodies.clear();
	// 8192 plain bytes then one more: the decoded frame stops at 8192.
	frame = Bytes("01 03") + std::string(8193, 'z');
	EXPECT_EQ(0, Receive(frame));
	ASSERT_EQ(1u, upper.bodies.size());
	EXPECT_EQ(std::string(8192, 'z'), upper.bodies[0]);
}

TEST(CompressLayer, HeaderRoomIsTwoOverTheLayerBelow)
{
	CSelectReactor reactor;
	CCaptureLayer below(&reactor);
	CCompressProtocol layer(&reactor);
	// The room is 2 both before and after attaching, so the capture layer adds nothing.
	EXPECT_EQ(2, layer.GetHeaderRoom());
	layer.AttachLower(&below, 2);
	EXPECT_EQ(2, layer.GetHeaderRoom());
	layer.DetachLower(&below);
}

} // namespace
