/*
 * Checks the generic layer class through a two-byte toy framing. Frames split off a lower package
 * are routed by id to the upper layer attached under that id, to a registered callback, or
 * dropped. Send walks headers down the attached layers, and header room adds up along a stack.
 */
#include <gtest/gtest.h>

#include <memory>

#include "support/NetTestSupport.h"
#include "xmpprotocol/XMPProtocol.h"

namespace {

// Toy frame: id u8 | length u8 | body; a length of 0xFF is malformed.
class CToyPackage : public CPackage
{
public:
	int GetActiveID() override { return m_id; }
	// An incomplete frame gives -1 and a malformed one -5, leaving the buffer as it was. A whole
	// frame records its id, narrows the window to the body and returns the bytes taken; for
	// example 03 01 CC gives id 3, body CC and 3.
	int ValidPackage() override
	{
		if (Length() < 2)
			return -1;
		unsigned char id = Address()[0];
		unsigned char len = static_cast<unsigned char>(Address()[1]);
		if (len == 0xFF)
			return -5;
		if (Length() < 2 + len)
			return -1;
		m_id = id;
		Pop(2);
		Truncate(len);
		return 2 + len;
	}
	// Prefixes id 7 and the body length, so a 2-byte body becomes 07 02 and the body; fails when
	// the package has no head room for the two bytes.
	int MakePackage() override
	{
		int len = Length();
		char *h = Push(2);
		if (h == nullptr)
			return -1;
		h[0] = 7;
		h[1] = static_cast<char>(len);
		return 0;
	}

private:
	int m_id = 0;
};

class CToyLayer : public CProtocol
{
public:
	explicit CToyLayer(CReactor *reactor, int header = 2)
		: CProtocol(reactor, header, new CToyPackage(), new CToyPackage())
	{
	}
	int OnRecvErrorPackage(CPackage *lower) override
	{
		errors++;
		// Keeps the window as the layer saw it at the error, so a test can show nothing was
		// consumed.
		errorWindow = Window(*lower);
		return 0;
	}
	int errors = 0;
	std::string errorWindow;
};

class CCallback : public CProtocolCallback
{
public:
	int HandlePackage(CPackage *package, CProtocol *) override
	{
		got.emplace_back(package->Address(), package->Length());
		return 0;
	}
	std::vector<std::string> got;
};

class ProtocolTest : public testing::Test
{
protected:
	ProtocolTest() : reactor(new CSteppedReactor(&clock)) {}
	~ProtocolTest() override { delete reactor; }
	CManualClock clock;
	CSteppedReactor *reactor;
};

TEST_F(ProtocolTest, RoutesWholeFramesAndKeepsTheRest)
{
	CToyLayer toy(reactor);
	CRecordLayer upper(reactor);
	upper.AttachLower(&toy, 3);
	CPackage lower;
	// Two whole frames for id 3, then one that announces 5 body bytes but carries 1; the layer
	// returns what the upper layer returned and leaves the partial frame in the lower window.
	LoadPackage(lower, Hex("03 02 AA BB 03 01 CC 03 05 01"));
	upper.result = 9;
	EXPECT_EQ(9, toy.HandlePackage(&lower, nullptr));
	ASSERT_EQ(2u, upper.bodies.size());
	EXPECT_EQ(Hex("AA BB"), upper.bodies[0]);
	EXPECT_EQ(Hex("CC"), upper.bodies[1]);
	EXPECT_EQ(Hex("03 05 01"), Window(lower));
	upper.DetachLower(&toy);
}

TEST_F(ProtocolTest, MalformedFrameIsReportedOnceAndNotConsumed)
{
	CToyLayer toy(reactor);
	CPackage lower;
	LoadPackage(lower, Hex("03 FF 01 02"));
	EXPECT_EQ(-5, toy.HandlePackage(&lower, nullptr));
	EXPECT_EQ(1, toy.errors);
	EXPECT_EQ(Hex("03 FF 01 02"), toy.errorWindow);
	EXPECT_EQ(4, lower.Length());
}

TEST_F(ProtocolTest, RefusedFrameStaysInTheLowerPackage)
{
	CToyLayer toy(reactor);
	CRecordLayer upper(reactor);
	upper.AttachLower(&toy, 3);
	upper.result = -1;
	CPackage lower;
	LoadPackage(lower, Hex("03 01 AA 03 01 BB"));
	// The first frame is delivered and refused, so the layer stops and the lower package keeps all
	// six bytes, the refused frame included.
	EXPECT_EQ(-1, toy.HandlePackage(&lower, nullptr));
	EXPECT_EQ(1u, upper.bodies.size());
	EXPECT_EQ(6, lower.Length());
	upper.DetachLower(&toy);
}

TEST_F(ProtocolTest, UnclaimedFrameGoesToTheCallbackOrIsDropped)
{
	CToyLayer toy(reactor);
	CPackage lower;
	LoadPackage(lower, Hex("09 01 AA"));
	// No layer is attached under id 9 and no callback is set, so the frame is consumed and
	// dropped.
	EXPECT_EQ(0, toy.HandlePackage(&lower, nullptr));
	EXPECT_EQ(0, lower.Length());
	CCallback callback;
	toy.RegisterUpperHandler(&callback);
	LoadPackage(lower, Hex("09 01 BB"));
	EXPECT_EQ(0, toy.HandlePackage(&lower, nullptr));
	ASSERT_EQ(1u, callback.got.size());
	EXPECT_EQ(Hex("BB"), callback.got[0]);
}

TEST_F(ProtocolTest, SendWritesHeadersDownTheStack)
{
	CCaptureLayer bottom(reactor);
	CToyLayer middle(reactor);
	CToyLayer top(reactor);
	middle.AttachLower(&bottom, 0);
	top.AttachLower(&middle, 7);
	// The top's 2 header bytes, plus the middle's 2, plus the bottom's 0. The bottom receives the
	// middle header (length 4 = top header + body), then the top header, then the body.
	EXPECT_EQ(4, top.GetHeaderRoom());
	CToyPackage body;
	body.ConstructAllocate(2, top.GetHeaderRoom());
	body.Allocate(2);
	memcpy(body.Address(), "hi", 2);
	EXPECT_EQ(0, top.Send(&body, nullptr));
	ASSERT_EQ(1u, bottom.frames.size());
	EXPECT_EQ(Hex("07 04 07 02") + "hi", bottom.frames[0]);
	// Without room for the headers nothing goes down.
	CToyPackage cramped;
	cramped.ConstructAllocate(2, 1);
	cramped.Allocate(2);
	// One byte of head room cannot hold even the top header, so Send fails before anything reaches
	// the bottom.
	EXPECT_EQ(-1, top.Send(&cramped, nullptr));
	EXPECT_EQ(1u, bottom.frames.size());
	top.DetachLower(&middle);
	middle.DetachLower(&bottom);
}

TEST_F(ProtocolTest, SendWithoutLowersOnlyMakesThePackage)
{
	CToyLayer toy(reactor);
	CToyPackage body;
	body.ConstructAllocate(1, 2);
	body.Allocate(1);
	EXPECT_EQ(0, toy.Send(&body, nullptr));
	EXPECT_EQ(3, body.Length());
}

TEST_F(ProtocolTest, HeaderRoomsOfTheFrontStack)
{
	CCaptureLayer channel(reactor);
	CXMPProtocol xmp(reactor);
	CToyLayer compress(reactor, 2);
	CToyLayer ftdc(reactor, 20);
	xmp.AttachLower(&channel, 0);
	compress.AttachLower(&xmp, 2);
	ftdc.AttachLower(&compress, 1);
	EXPECT_EQ(0, channel.GetHeaderRoom());
	// Each room is the layer's own header plus its lower's room: 2 + 133 = 135, then 20 + 135 =
	// 155.
	EXPECT_EQ(133, xmp.GetHeaderRoom());
	EXPECT_EQ(135, compress.GetHeaderRoom());
	EXPECT_EQ(155, ftdc.GetHeaderRoom());
	ftdc.DetachLower(&compress);
	compress.DetachLower(&xmp);
	xmp.DetachLower(&channel);
}

TEST_F(ProtocolTest, DetachOfAStrangerChangesNothing)
{
	CToyLayer a(reactor);
	CToyLayer b(reactor);
	CRecordLayer upper(reactor);
	upper.AttachLower(&a, 3);
	// Detaching a layer that was never attached keeps the link to a; only the real detach below
	// stops delivery.
	upper.DetachLower(&b);
	CPackage lower;
	LoadPackage(lower, Hex("03 01 AA"));
	a.HandlePackage(&lower, nullptr);
	EXPECT_EQ(1u, upper.bodies.size());
	upper.DetachLower(&a);
	LoadPackage(lower, Hex("03 01 AA"));
	a.HandlePackage(&lower, nullptr);
	EXPECT_EQ(1u, upper.bodies.size());
}

} // namespace
