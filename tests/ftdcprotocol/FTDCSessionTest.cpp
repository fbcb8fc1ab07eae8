/*
 * Tests CFTDCSession two ways. End to end, a CFakeFront and a CTestClient run the session over
 * loopback TCP, with the session on its own reactor thread. Stepped, a CScriptedChannel drives the
 * session by hand with no thread or socket. The end-to-end fixture listens, connects and waits
 * until the front counts the connection. Each test then reads the locked recordings of the client
 * and the front, polling with WaitUntil. Hand-worked byte strings pin the layout of the XMP,
 * compression and FTDC headers in both directions, and one raw-socket test reads the client's
 * bytes without the library's decoding.
 */
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FTDCTestClient.h"
#include "channelprotocol/ChannelProtocol.h"
#include "compressprotocol/CompressProtocol.h"
#include "datastruct/CachedFlow.h"
#include "ftdcprotocol/FTDCProtocol.h"
#include "support/FTDCWire.h"
#include "support/FakeFront.h"
#include "support/Hex.h"
#include "support/NetTestSupport.h"
#include "xmpprotocol/XMPProtocol.h"

namespace {

// Turns a spaced hex string into raw bytes, so hand-written frames can go through SendRaw or be
// compared with received bodies.
std::string Bytes(const std::string &hex)
{
	std::vector<unsigned char> b = FromHex(hex);
	return std::string(b.begin(), b.end());
}

// A body of one record as the dictionary's records look: short text in zero padding.
std::string PaddedRecord(uint16_t fieldId, const std::string &text, size_t size)
{
	// Pads with NULs up to size, and cuts a longer text. For example "user" at 16 gives 4 letters
	// and 12 zeros, a 20-byte record once the 4-byte field header is added.
	std::string member = text;
	member.resize(size, '\0');
	return FTDCWire::Record(fieldId, member);
}

// Appends whole packages to a flow as the user API does: header and body per message.
void Fill(CCachedFlow &flow, int n, uint32_t tid = 0x4000)
{
	// The text uses the flow's count before each append, so the package at position n in the flow
	// reads dialogn. The publishing tests check order by this.
	for (int i = 0; i < n; i++) {
		TWireHeader h;
		h.tid = tid;
		h.fieldCount = 1;
		std::string msg = FTDCWire::Package(h, PaddedRecord(5, "dialog" + std::to_string(flow.GetCount()), 40));
		flow.Append(&msg[0], static_cast<int>(msg.size()));
	}
}

// Members are destroyed in reverse order, so the client and its session go first, then the front,
// then dialog. The front is built before the client so its location exists to connect to.
class FTDCEndToEnd : public testing::Test
{
protected:
	void SetUp() override
	{
		front.Listen();
		// A null session means the TCP connect in CTestClient's constructor failed.
		ASSERT_NE(nullptr, client.session);
		ASSERT_TRUE(front.WaitForConnections(1));
	}
	bool Wait(const std::function<bool()> &condition) { return front.WaitUntil(condition); }

	// Outlives the client's session, which may still be publishing it.
	CCachedFlow dialog{false, 0, 1 << 16};
	CFakeFront front;
	CTestClient client{front.GetLocation()};
};

TEST_F(FTDCEndToEnd, DirectPackagesTravelBothWays)
{
	// Padded sizes 11 and 16 make records of 15 and 20 bytes, so the front must see a 35-byte
	// content length and a field count of 2.
	std::string body = PaddedRecord(0x0102, "broker", 11) + PaddedRecord(0x0103, "user", 16);
	ASSERT_EQ(0, client.Send(0x3000, body, 7));
	ASSERT_TRUE(front.WaitForPackages(1));
	TFrontPackage got = front.Received()[0];
	// Send fixes version 12 and the last-in-chain mark, and a direct package carries series 0 and
	// number 0.
	EXPECT_EQ(12, got.header.Version);
	EXPECT_EQ('L', got.header.Chain);
	EXPECT_EQ(0, got.header.SequenceSeries);
	EXPECT_EQ(0x3000u, got.header.TransactionId);
	EXPECT_EQ(0u, got.header.SequenceNumber);
	EXPECT_EQ(2, got.header.FieldCount);
	EXPECT_EQ(body.size(), got.header.FTDCContentLength);
	EXPECT_EQ(7u, got.header.RequestId);
	EXPECT_EQ(body, got.body);
	EXPECT_FALSE(got.subscribed);

	// The answer also goes in series 0 with request id 7, so it reaches the package handler, not a
	// subscriber.
	ASSERT_EQ(0, front.SendPackage(0, 0x3001, body, 0, 0, 7));
	ASSERT_TRUE(Wait([&] { return client.Handled().size() == 1; }));
	EXPECT_EQ(0x3001u, client.Handled()[0].header.TransactionId);
	EXPECT_EQ(7u, client.Handled()[0].header.RequestId);
	EXPECT_EQ(body, client.Handled()[0].body);
}

// Worked out by hand: FTDC header 0C 4C | series 0000 | TID 00003000 | number 00000000 |
// one field 0001 | content 000E | request 00000007, then the record 0102 000A "AAAAAAAAAA"
// (34 bytes); compression header 01 00 (plain); XMP header 02 00 0024 (36 bytes of body).
// The zero-run form of the same package: 0C 4C, four zeros E4, 30, five zeros E5, E1 01,
// E1 0E, E3 07, 01 02, E1 0A, ten 41 (25 bytes), behind 01 03, in XMP 02 00 001B.
TEST_F(FTDCEndToEnd, HandWorkedFramesFromTheFrontReachTheHandler)
{
	// Both frames decode to the same 34-byte package: the 20 header bytes and the 14-byte record.
	// The handler must therefore record identical header fields and bodies for the two.
	const std::string plain =
		"02 00 00 24 01 00 0C 4C 00 00 00 00 30 00 00 00 00 00 00 01 00 0E 00 00 00 07"
		" 01 02 00 0A 41 41 41 41 41 41 41 41 41 41";
	const std::string zeroRun =
		"02 00 00 1B 01 03 0C 4C E4 30 E5 E1 01 E1 0E E3 07 01 02 E1 0A"
		" 41 41 41 41 41 41 41 41 41 41";
	ASSERT_EQ(0, front.SendRaw(0, Bytes(plain)));
	ASSERT_EQ(0, front.SendRaw(0, Bytes(zeroRun)));
	ASSERT_TRUE(Wait([&] { return client.Handled().size() == 2; }));
	for (const CTestClient::TGot &got : client.Handled()) {
		EXPECT_EQ(0x3000u, got.header.TransactionId);
		EXPECT_EQ(1, got.header.FieldCount);
		EXPECT_EQ(14, got.header.FTDCContentLength);
		EXPECT_EQ(7u, got.header.RequestId);
		EXPECT_EQ(Bytes("01 02 00 0A") + std::string(10, 'A'), got.body);
	}
	// No disconnect reason shows that neither coding was rejected.
	EXPECT_TRUE(client.Reasons().empty());
}

TEST_F(FTDCEndToEnd, ZeroRunCodedPackagesFromTheFrontArriveIntact)
{
	// From here on the front codes connection 0 with method 3, the zero-run form traced above.
	front.SetCompressMethod(0, 3);
	// The 354-byte padded record gives a long zero run, and the second record holds bytes in the
	// range the zero-run code escapes. The decoded body must still match byte for byte.
	std::string body = PaddedRecord(0x0012, "IF2612", 354) + FTDCWire::Record(7, Bytes("E0 E5 EF 00 E1"));
	ASSERT_EQ(0, front.SendPackage(0, 0xF101, body, 0, 0, 3));
	ASSERT_TRUE(Wait([&] { return client.Handled().size() == 1; }));
	EXPECT_EQ(body, client.Handled()[0].body);
	EXPECT_EQ(2, client.Handled()[0].header.FieldCount);
}

TEST_F(FTDCEndToEnd, ContentLengthMismatchEndsTheSessionWithA001)
{
	struct Case
	{
		const char *name;
		std::string frame;
	};
	TWireHeader longer;
	// The header announces 3 content bytes while the frame carries the 4 bytes of "abcd".
	longer.contentLength = 3;
	// The package's last byte E5 is coded E0 E5; cutting the E5 leaves a lone escape, so
	// the decoded package is one byte short of its announced length.
	TWireHeader h;
	std::string coded = FTDCWire::Compressed(FTDCWire::Package(h, Bytes("41 E5")), 3);
	coded.pop_back();
	Case cases[] = {
		{"body longer than announced", FTDCWire::Frame(longer, "abcd")},
		{"lone trailing escape", FTDCWire::Xmp(coded)},
	};
	// Each case ends its session, so it gets its own front and client and leaves the fixture's
	// pair alone.
	for (const Case &c : cases) {
		CFakeFront f;
		f.Listen();
		CTestClient cl(f.GetLocation());
		ASSERT_TRUE(f.WaitForConnections(1)) << c.name;
		ASSERT_EQ(0, f.SendRaw(0, c.frame)) << c.name;
		ASSERT_TRUE(f.WaitUntil([&] { return cl.Reasons().size() == 1; })) << c.name;
		// Both faults give reason 0xA001 with nothing handled. The session then deletes itself,
		// and the front sees its side close with 0x1001.
		EXPECT_EQ(0xA001, cl.Reasons()[0]) << c.name;
		EXPECT_TRUE(cl.Handled().empty()) << c.name;
		EXPECT_TRUE(f.WaitUntil([&] { return cl.Deleted(); })) << c.name;
		EXPECT_EQ(0x1001, f.WaitForDisconnect(0)) << c.name;
	}
}

TEST_F(FTDCEndToEnd, PublishedFlowGoesOutNumberedFrom1)
{
	front.Subscribe(0, 1);
	// Thirty messages wait before publishing starts and seventy are appended after. Both the
	// catch-up from position 0 and the live appends must come out numbered 1 to 100 with no gap.
	Fill(dialog, 30);
	client.thread.Run([&] { client.session->Publish(&dialog, 1, 0); });
	Fill(dialog, 70);
	ASSERT_TRUE(front.WaitForPackages(100));
	std::vector<TFrontPackage> got = front.Received();
	ASSERT_EQ(100u, got.size());
	for (uint32_t i = 0; i < got.size(); i++) {
		EXPECT_TRUE(got[i].subscribed);
		EXPECT_EQ(1, got[i].header.SequenceSeries);
		// Package i carries number i + 1 and the body dialogi, showing nothing was skipped or
		// reordered.
		EXPECT_EQ(i + 1, got[i].header.SequenceNumber);
		EXPECT_EQ(PaddedRecord(5, "dialog" + std::to_string(i), 40), got[i].body);
	}
}

TEST_F(FTDCEndToEnd, FrontPublishesItsFlowFromAChosenPosition)
{
	// The front's series 2 holds ten packages with tids 0x2000 to 0x2009.
	for (int i = 0; i < 10; i++)
		front.AppendToFlow(2, 0x2000 + i, "private" + std::to_string(i));
	// The client claims 4 received, so it accepts number 5 next. The front publishes from position
	// 4, so the six packages numbered 5 to 10 arrive, holding private4 to private9.
	client.Subscribe(2, 4);
	front.Publish(0, 2, 4);
	ASSERT_TRUE(Wait([&] { return client.subscribers[0]->Got().size() == 6; }));
	std::vector<CTestClient::TGot> got = client.subscribers[0]->Got();
	for (uint32_t i = 0; i < got.size(); i++) {
		EXPECT_EQ(i + 5, got[i].header.SequenceNumber);
		EXPECT_EQ(0x2000u + i + 4, got[i].header.TransactionId);
		EXPECT_EQ("private" + std::to_string(i + 4), got[i].body);
	}
}

TEST_F(FTDCEndToEnd, SubscriberAcceptsOnlyTheNextNumber)
{
	client.Subscribe(2, 0);
	// The subscriber keeps only count + 1. Of 1, 3, 2, 2, 1, 3 it takes 1, drops 3, takes 2, drops
	// 2 and 1, then takes 3, leaving exactly 1, 2, 3.
	for (uint32_t seq : {1u, 3u, 2u, 2u, 1u, 3u})
		front.SendPackage(0, 0x100 + seq, "x", 2, seq);
	// A direct package behind them shows that everything before it has been handled.
	front.SendPackage(0, 0x999, "end");
	ASSERT_TRUE(Wait([&] { return client.Handled().size() == 1; }));
	std::vector<CTestClient::TGot> got = client.subscribers[0]->Got();
	ASSERT_EQ(3u, got.size());
	for (uint32_t i = 0; i < 3; i++)
		EXPECT_EQ(i + 1, got[i].header.SequenceNumber);
}

TEST_F(FTDCEndToEnd, PackagesOutsideSubscribedSeriesReachTheHandler)
{
	// Only series 2 is claimed. Packages in series 3, 4 and 0 go to the handler in arrival order,
	// and the single series-2 package goes to the subscriber.
	client.Subscribe(2, 0);
	front.SendPackage(0, 0x31, "public", 3, 1);
	front.SendPackage(0, 0x32, "private", 2, 1);
	front.SendPackage(0, 0x33, "query", 4, 9);
	front.SendPackage(0, 0x34, "direct", 0, 0);
	ASSERT_TRUE(Wait([&] { return client.Handled().size() == 3; }));
	std::vector<CTestClient::TGot> got = client.Handled();
	EXPECT_EQ(3, got[0].header.SequenceSeries);
	EXPECT_EQ(4, got[1].header.SequenceSeries);
	EXPECT_EQ(0, got[2].header.SequenceSeries);
	EXPECT_EQ(1u, client.subscribers[0]->Got().size());
}

TEST_F(FTDCEndToEnd, OrderlyDisconnectSendsWhatTheFlowsHoldFirst)
{
	front.Subscribe(0, 1);
	// Unlike a fault disconnect, Disconnect(0) still sends all three appended packages, and the
	// callback receives reason 0.
	client.thread.Run([&] {
		client.session->Publish(&dialog, 1, 0);
		// No reactor pass between these: only the disconnect can publish them.
		Fill(dialog, 3);
		client.session->Disconnect(0);
	});
	EXPECT_EQ(0x1001, front.WaitForDisconnect(0));
	EXPECT_EQ(3u, front.ReceivedCount());
	EXPECT_EQ(std::vector<int>({0}), client.Reasons());
}

TEST_F(FTDCEndToEnd, SilenceWarningReachesTheCallbackAndTheSessionStays)
{
	// Event 0x2101 with parameter 61 surfaces as a warning only. Contrast the layer events in the
	// stepped tests, which end the session.
	client.thread.Run([&] { client.session->SendEvent(0x2101, 61, nullptr); });
	ASSERT_EQ(1u, client.Warnings().size());
	EXPECT_EQ(0x2101, client.Warnings()[0].first);
	EXPECT_EQ(61, client.Warnings()[0].second);
	EXPECT_TRUE(client.Reasons().empty());
	// A later send still reaches the front, so the session stayed usable.
	ASSERT_EQ(0, client.Send(0x10, "still here"));
	EXPECT_TRUE(front.WaitForPackages(1));
}

TEST_F(FTDCEndToEnd, FrontCanDropResetAndStallItsConnection)
{
	// While stalled, the front reads nothing. The package stays unseen for the 100 ms wait, then
	// arrives once the stall lifts.
	front.Stall(0, true);
	ASSERT_EQ(0, client.Send(0x10, "held"));
	EXPECT_FALSE(front.WaitForPackages(1, 100));
	front.Stall(0, false);
	EXPECT_TRUE(front.WaitForPackages(1));

	// Dropping connection 0 from the front makes the client report 0x1001.
	front.Drop(0);
	ASSERT_TRUE(Wait([&] { return client.Reasons().size() == 1; }));
	EXPECT_EQ(0x1001, client.Reasons()[0]);

	// The second client becomes connection 1, which Reset closes. The client reports the same
	// 0x1001, while the front records FAKE_FRONT_RESET as its own end.
	CTestClient second(front.GetLocation());
	ASSERT_TRUE(front.WaitForConnections(2));
	front.Reset(1);
	ASSERT_TRUE(Wait([&] { return second.Reasons().size() == 1; }));
	EXPECT_EQ(0x1001, second.Reasons()[0]);
	EXPECT_EQ(FAKE_FRONT_RESET, front.WaitForDisconnect(1));
}

// The client's bytes read by a plain socket, not by the library: the record 0009 0006
// "abcdef" (10 bytes) behind the header 0C 4C 0000 00003000 00000000 0001 000A 00000007
// (20 bytes), behind compression 01 00, in XMP 02 00 0020 (a body of 2 + 20 + 10 = 32).
TEST(FTDCSessionWire, RequestGoesOutAsHandWorkedBytes)
{
	// A bare loopback listener on the port the kernel picks for the zeroed port field, so the test
	// reads exactly the bytes the client wrote.
	int listener = socket(AF_INET, SOCK_STREAM, 0);
	struct sockaddr_in addr = {};
	addr.sin_family = AF_INET;
	addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	ASSERT_EQ(0, bind(listener, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr)));
	ASSERT_EQ(0, listen(listener, 1));
	socklen_t len = sizeof(addr);
	// getsockname gives back the port chosen at bind, which the client's location needs.
	getsockname(listener, reinterpret_cast<struct sockaddr *>(&addr), &len);
	{
		// The client lives in an inner block, so its session is destroyed before the listener
		// closes.
		CTestClient client("tcp://127.0.0.1:" + std::to_string(ntohs(addr.sin_port)));
		ASSERT_NE(nullptr, client.session);
		int peer = accept(listener, nullptr, nullptr);
		ASSERT_GE(peer, 0);
		ASSERT_EQ(0, client.Send(0x3000, FTDCWire::Record(9, "abcdef"), 7));
		std::string got;
		char buf[256];
		struct pollfd p = {peer, POLLIN, 0};
		// Reads until all 36 bytes (4 + 32) are in, until 5 s pass without data, or until the peer
		// closes.
		while (got.size() < 36 && poll(&p, 1, 5000) > 0) {
			ssize_t n = recv(peer, buf, sizeof(buf), 0);
			if (n <= 0)
				break;
			got.append(buf, n);
		}
		EXPECT_EQ("02 00 00 20 01 00 0C 4C 00 00 00 00 30 00 00 00 00 00 00 01 00 0A 00 00 00 07"
			  " 00 09 00 06 61 62 63 64 65 66",
			  ToHex(got.data(), got.size()));
		close(peer);
	}
	close(listener);
}

// A session stepped by hand over a scripted channel: no loop thread, no socket.
class FTDCSessionStepped : public testing::Test
{
protected:
	FTDCSessionStepped()
	{
		session = new CFTDCSession(&reactor, channel);
		session->RegisterSessionCallback(&callback);
	}
	// Only a session still connected is deleted here. After a disconnect the fixture instead runs
	// the reactor's pending events once.
	~FTDCSessionStepped() override
	{
		if (!session->IsDisconnected())
			delete session;
		else
			reactor.DispatchEvents();
	}
	// Counts whole frames, valid while every write is a Fill package of 4 + 2 + 20 + 4 + 40 = 70
	// bytes.
	size_t FramesWritten() const { return channel->written.size() / frameSize; }

	class CCallback : public CSessionCallback
	{
	public:
		void OnSessionConnected(CSession *) override {}
		void OnSessionDisconnected(CSession *, int reason) override { reasons.push_back(reason); }
		void OnSessionWarning(CSession *, int, int) override {}
		std::vector<int> reasons;
	};

	CSelectReactor reactor;
	CScriptedChannel *channel = new CScriptedChannel();
	CFTDCSession *session;
	CCallback callback;
	// XMP 4 + compression 2 + FTDC 20 + record 4 + 40 bytes.
	const size_t frameSize = 4 + 2 + 20 + 4 + 40;
};

// The layers report header rooms of 0, 133, 135 and 155. An empty package needs 4 + 2 + 20 = 26
// bytes of reserve: with 26 it goes out, and with 25 SendRequestPackage returns -1.
TEST_F(FTDCSessionStepped, HeaderRoomsAndTheSmallestReserve)
{
	EXPECT_EQ(0, session->GetProtocol()->GetHeaderRoom());
	EXPECT_EQ(133, session->GetXMPProtocol()->GetHeaderRoom());
	EXPECT_EQ(135, session->GetCompressProtocol()->GetHeaderRoom());
	EXPECT_EQ(155, session->GetFTDCProtocol()->GetHeaderRoom());
	std::unique_ptr<CFTDCPackage> made(session->CreatePackage());
	made->PreparePackage(1, 'L', 12);
	EXPECT_EQ(0, session->SendRequestPackage(made.get()));
	for (int reserve : {26, 25}) {
		CFTDCPackage p;
		p.ConstructAllocate(100, reserve);
		p.PreparePackage(1, 'L', 12);
		EXPECT_EQ(reserve == 26 ? 0 : -1, session->SendRequestPackage(&p)) << reserve;
	}
	// Two 26-byte empty frames went out, from CreatePackage and from reserve 26; the refused
	// package wrote nothing.
	EXPECT_EQ(2 * 26u, channel->written.size());
}

// With writeLimit 0 the channel takes nothing, so the first pass waits in the write cache and a
// write id is requested. The two later GetIds calls add nothing, shown by exactly 40 frames after
// Flush; the next GetIds publishes 40 more.
TEST_F(FTDCSessionStepped, BusyWriteCacheHoldsPublishingBack)
{
	CCachedFlow dialog(false, 0, 1 << 16);
	Fill(dialog, 100);
	session->Publish(&dialog, 1, 0);
	channel->writeLimit = 0;
	int readId = 0, writeId = 0;
	session->GetIds(&readId, &writeId);
	EXPECT_NE(0, writeId);
	session->GetIds(&readId, &writeId);
	session->GetIds(&readId, &writeId);
	// One pass of 40 waits in the cache; nothing more was published meanwhile.
	channel->writeLimit = 1 << 30;
	session->GetProtocol()->Flush();
	EXPECT_EQ(40u, FramesWritten());
	session->GetIds(&readId, &writeId);
	EXPECT_EQ(0, writeId);
	EXPECT_EQ(80u, FramesWritten());
}

// A reactor thread behind on a busy queue catches up by writing a whole pass at once, not
// one system call per package.
TEST_F(FTDCSessionStepped, OnePublishingPassGoesOutInOneWrite)
{
	// Five queued packages leave as five frames in one channel write, and with nothing left the
	// write id is 0.
	CCachedFlow dialog(false, 0, 1 << 16);
	Fill(dialog, 5);
	session->Publish(&dialog, 1, 0);
	int readId = 0, writeId = 0;
	session->GetIds(&readId, &writeId);
	EXPECT_EQ(5u, FramesWritten());
	EXPECT_EQ(1, channel->writes);
	EXPECT_EQ(0, writeId);
	// A package sent directly outside a pass still goes out at once.
	std::unique_ptr<CFTDCPackage> made(session->CreatePackage());
	made->PreparePackage(1, 'L', 12);
	EXPECT_EQ(0, session->SendRequestPackage(made.get()));
	EXPECT_EQ(2, channel->writes);
}

// A fault disconnect writes none of the three queued packages, removes series 1's publish end
// point and reports 0xA001 once.
TEST_F(FTDCSessionStepped, DisconnectForAFaultPublishesNothingAndClearsEndPoints)
{
	CCachedFlow dialog(false, 0, 1 << 16);
	Fill(dialog, 3);
	session->Publish(&dialog, 1, 0);
	session->Disconnect(0xA001);
	EXPECT_TRUE(channel->written.empty());
	EXPECT_EQ(nullptr, session->GetFTDCProtocol()->GetPubEndPoint(1));
	EXPECT_EQ(std::vector<int>({0xA001}), callback.reasons);
}

TEST_F(FTDCSessionStepped, LayerFailureEventsEndTheSessionWithTheirNumber)
{
	// Each event gets a fresh session, and its number becomes the disconnect reason.
	// DispatchEvents runs the reactor's pending events before r and cb leave scope.
	for (int event : {0x2001, 0x2002, 0x2003, 0xA001}) {
		CSelectReactor r;
		CCallback cb;
		CFTDCSession *s = new CFTDCSession(&r, new CScriptedChannel());
		s->RegisterSessionCallback(&cb);
		s->SendEvent(event, 0, nullptr);
		EXPECT_EQ(std::vector<int>({event}), cb.reasons) << event;
		EXPECT_TRUE(s->IsDisconnected());
		r.DispatchEvents();
	}
}

TEST_F(FTDCSessionStepped, VersionIsKeptForTheProgram)
{
	// The version is stored and read back; SetCommPhaseNo is only called, with no result checked.
	session->SetVersion(12);
	EXPECT_EQ(12, session->GetVersion());
	session->SetCommPhaseNo(3);
}

} // namespace
