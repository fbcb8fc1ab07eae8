/*
 * Checks CXMPPackage framing byte for byte. A frame is a type byte, an extension length E, a
 * big-endian body length L, then E bytes of tag, data length and data, then the body. MakePackage
 * puts this header into the room reserved before the body, and ValidPackage parses a received
 * window, returning the frame length or a negative code. Window reads the bytes a package
 * currently exposes, and Load places raw bytes in a fresh window the way a lower layer would.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "support/Hex.h"
#include "xmpprotocol/XMPPackage.h"

namespace {

// Copies Address() to Address() + Length(): after MakePackage this includes the header, and after
// ValidPackage only the body.
std::vector<unsigned char> Window(CPackage &pkg)
{
	const unsigned char *p = reinterpret_cast<const unsigned char *>(pkg.Address());
	return std::vector<unsigned char>(p, p + pkg.Length());
}

// Loads bytes into a package window, as the layer below would share them.
void Load(CXMPPackage &pkg, const std::vector<unsigned char> &bytes)
{
	// No header room is reserved; AllocateMax exposes the whole buffer for the copy, and memcpy is
	// skipped for an empty vector, whose data() may be null.
	pkg.ConstructAllocate(static_cast<int>(bytes.size()), 0);
	pkg.AllocateMax();
	if (!bytes.empty())
		memcpy(pkg.Address(), bytes.data(), bytes.size());
}

TEST(XMPPackage, HeartbeatFrameIsByteExact)
{
	// type 0, E = 2 (tag 5 + data length 0), L = 0, then tag 05 and length 00.
	CXMPPackage pkg;
	pkg.ConstructAllocate(0, 133);
	pkg.SetExtHeader(XMP_TAG_HEARTBEAT, 0, nullptr);
	ASSERT_EQ(0, pkg.MakePackage());
	EXPECT_EQ(FromHex("00 02 00 00 05 00"), Window(pkg));
}

TEST(XMPPackage, WriteTimeoutFrameIsByteExact)
{
	// type 0, E = 6 (tag, length 4, 4 data bytes), L = 0, tag 07, length 04, 39 = 0x27 BE.
	CXMPPackage pkg;
	pkg.ConstructAllocate(0, 133);
	const char seconds[4] = {0, 0, 0, 0x27};
	pkg.SetExtHeader(XMP_TAG_WRITE_TIMEOUT, 4, seconds);
	ASSERT_EQ(0, pkg.MakePackage());
	EXPECT_EQ(FromHex("00 06 00 00 07 04 00 00 00 27"), Window(pkg));
}

TEST(XMPPackage, DataFrameCarriesTypeAndBigEndianLength)
{
	// 300 body bytes = 0x012C; type 2, no extension.
	CXMPPackage pkg;
	pkg.ConstructAllocate(300, 133);
	// Allocate exposes the 300 body bytes; MakePackage then grows the window by the 4-byte header,
	// to 304.
	pkg.Allocate(300);
	memset(pkg.Address(), 0xAB, 300);
	pkg.SetType(2);
	ASSERT_EQ(0, pkg.MakePackage());
	ASSERT_EQ(304, pkg.Length());
	std::vector<unsigned char> w = Window(pkg);
	EXPECT_EQ(FromHex("02 00 01 2C AB"), std::vector<unsigned char>(w.begin(), w.begin() + 5));
}

TEST(XMPPackage, RefusesToSendABodyOver4096OrWithoutRoom)
{
	CXMPPackage big;
	big.ConstructAllocate(4097, 133);
	big.Allocate(4097);
	// A 4097-byte body is refused with -1, and so is a 10-byte body with only 3 bytes of room, too
	// few for the 4-byte header.
	EXPECT_EQ(-1, big.MakePackage());
	CXMPPackage cramped;
	cramped.ConstructAllocate(10, 3);
	cramped.Allocate(10);
	EXPECT_EQ(-1, cramped.MakePackage());
}

struct ValidCase
{
	const char *name;
	const char *bytes;
	int result;
};

TEST(XMPPackage, ValidatesHeadersInOrder)
{
	// Results: -2 for a body length over 4096, checked before the extension; -3 for an extension
	// length of 1 or above 127; -1 while a frame is incomplete; otherwise the length of the first
	// frame only.
	const ValidCase cases[] = {
		{"empty", "", -1},
		{"three header bytes", "02 00 00", -1},
		{"body 4097 with no body yet", "02 00 10 01", -2},
		{"body 4097 with part of it", "02 00 10 01 AA BB CC", -2},
		{"body 65535", "02 00 FF FF", -2},
		{"body length wins over a bad extension", "02 01 10 01", -2},
		{"extension 1", "00 01 00 00 05", -3},
		{"extension 128", "00 80 00 00", -3},
		{"extension 255", "00 FF 00 00", -3},
		{"body incomplete", "02 00 00 03 AA BB", -1},
		{"extension incomplete", "00 02 00 00 05", -1},
		{"body 4096 header only", "02 00 10 00", -1},
		{"heartbeat", "00 02 00 00 05 00", 6},
		{"empty data frame", "02 00 00 00", 4},
		{"data frame and more", "02 00 00 02 AA BB 00 02", 6},
	};
	for (const ValidCase &c : cases) {
		SCOPED_TRACE(c.name);
		CXMPPackage pkg;
		Load(pkg, FromHex(c.bytes));
		EXPECT_EQ(c.result, pkg.ValidPackage());
	}
}

TEST(XMPPackage, AcceptsExtensionOf127AndLandsOnTheBody)
{
	// E = 127, the largest accepted, holds tag 9, data length 125 and 125 data bytes; L = 2 body
	// bytes follow.
	std::vector<unsigned char> frame = {0x02, 127, 0x00, 0x02};
	frame.push_back(9);   // tag
	frame.push_back(125); // data length
	for (int i = 0; i < 125; i++)
		frame.push_back(static_cast<unsigned char>(i));
	frame.push_back(0xAA);
	frame.push_back(0xBB);
	CXMPPackage pkg;
	Load(pkg, frame);
	// The result is 4 + 127 + 2 = 133, and the window is left on the two body bytes.
	EXPECT_EQ(4 + 127 + 2, pkg.ValidPackage());
	EXPECT_EQ(2, pkg.GetActiveID());
	EXPECT_EQ(9, pkg.GetExtTag());
	EXPECT_EQ(125, pkg.GetExtDataLength());
	EXPECT_EQ(124, pkg.GetExtData()[124]);
	EXPECT_EQ(FromHex("AA BB"), Window(pkg));
}

TEST(XMPPackage, FrameWithoutExtensionClearsTheLastOne)
{
	CXMPPackage pkg;
	Load(pkg, FromHex("00 06 00 00 07 04 00 00 00 27"));
	ASSERT_EQ(10, pkg.ValidPackage());
	EXPECT_EQ(XMP_TAG_WRITE_TIMEOUT, pkg.GetExtTag());
	// When the package is reused, a frame with E = 0 resets the tag to none.
	Load(pkg, FromHex("00 00 00 00"));
	ASSERT_EQ(4, pkg.ValidPackage());
	EXPECT_EQ(XMP_TAG_NONE, pkg.GetExtTag());
	// A short extension never shows data left behind by an earlier frame.
	Load(pkg, FromHex("00 06 00 00 07 04 00 00 00 27"));
	ASSERT_EQ(10, pkg.ValidPackage());
	Load(pkg, FromHex("00 02 00 00 07 04"));
	ASSERT_EQ(6, pkg.ValidPackage());
	EXPECT_EQ(0, pkg.GetExtData()[3]);
}

} // namespace
