/*
 * Tests CNsReplyReader, which turns a name-server reply that arrives in pieces of any size into
 * front strings. The reply is a two-byte header (kind, count) followed by six-byte entries: four
 * address bytes and a port sent low byte first. Feed appends the fronts it finds to the caller's
 * vector. It returns a TNsReplyProgress that says whether the header was parsed in that call and
 * whether the reply is complete. Bytes of an unfinished header or entry are kept between calls;
 * GetKeptBytes counts them and Reset drops them. The tests compare whole, split and byte-by-byte
 * feeding, then cover kinds, proxied name servers, oversized pieces and random garbage.
 */
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "network/ServiceName.h"
#include "nsprotocol/NsReplyReader.h"
#include "support/Hex.h"

namespace {

// Worked out by hand from the reply layout: kind 2 (TLS), 2 fronts; 10.0.0.1 = 0A 00 00 01
// with port 8080 = 0x1F90 written low byte first (90 1F); 10.0.0.2 with 8081 (91 1F).
const char kTwoTlsFronts[] = "02 02 0A 00 00 01 90 1F 0A 00 00 02 91 1F";

// Turns spaced hex text into raw bytes, so replies can be written in the same layout as the
// hand-worked constant above.
std::string Bytes(const std::string &hex)
{
	std::vector<unsigned char> v = FromHex(hex);
	return std::string(v.begin(), v.end());
}

// Feeds the reply cut at the given offsets; returns every front and the last progress.
std::vector<std::string> FeedPieces(CNsReplyReader &reader, const std::string &reply,
                                    const std::vector<size_t> &cuts, TNsReplyProgress *last,
                                    const CServiceName *nameServer = nullptr)
{
	std::vector<std::string> fronts;
	size_t from = 0;
	std::vector<size_t> ends = cuts;
	// The reply's size ends the last piece. With cuts {a, b}, a piece is empty when a is 0, when a
	// equals b, or when b is the size, so Feed must also handle zero-length calls.
	ends.push_back(reply.size());
	for (size_t end : ends) {
		*last = reader.Feed(reply.data() + from, static_cast<int>(end - from), nameServer, &fronts);
		from = end;
	}
	return fronts;
}

TEST(NsReplyReader, WholeReplyRegistersEveryFront)
{
	CNsReplyReader reader;
	std::vector<std::string> fronts;
	std::string reply = Bytes(kTwoTlsFronts);
	TNsReplyProgress p = reader.Feed(reply.data(), static_cast<int>(reply.size()), nullptr, &fronts);
	EXPECT_TRUE(p.headerParsed);
	EXPECT_TRUE(p.complete);
	EXPECT_EQ((std::vector<std::string>{"ssl://10.0.0.1:8080", "ssl://10.0.0.2:8081"}), fronts);
}

TEST(NsReplyReader, SplitReplyKeepsTheUnfinishedEntry)
{
	CNsReplyReader reader;
	std::string reply = Bytes(kTwoTlsFronts);
	std::vector<std::string> fronts;
	// Five bytes are the two header bytes plus three bytes of the first entry. Those three are
	// kept, so no front comes out yet.
	TNsReplyProgress p = reader.Feed(reply.data(), 5, nullptr, &fronts);
	EXPECT_TRUE(p.headerParsed);
	EXPECT_FALSE(p.complete);
	EXPECT_TRUE(fronts.empty());
	EXPECT_EQ(3, reader.GetKeptBytes());
	// The remaining nine bytes are three that finish the first entry and six that make the second.
	// headerParsed is false because the header was taken in the earlier call.
	p = reader.Feed(reply.data() + 5, 9, nullptr, &fronts);
	EXPECT_FALSE(p.headerParsed);
	EXPECT_TRUE(p.complete);
	EXPECT_EQ((std::vector<std::string>{"ssl://10.0.0.1:8080", "ssl://10.0.0.2:8081"}), fronts);
}

TEST(NsReplyReader, EveryWayOfCuttingGivesTheSameFronts)
{
	std::string reply = Bytes(kTwoTlsFronts);
	const std::vector<std::string> want = {"ssl://10.0.0.1:8080", "ssl://10.0.0.2:8081"};
	// For the 14-byte reply, a and b run 0..14 with b ≥ a, giving every split into three pieces,
	// empty ones included.
	for (size_t a = 0; a <= reply.size(); a++) {
		for (size_t b = a; b <= reply.size(); b++) {
			CNsReplyReader reader;
			TNsReplyProgress last;
			EXPECT_EQ(want, FeedPieces(reader, reply, {a, b}, &last)) << a << " " << b;
			EXPECT_TRUE(last.complete);
		}
	}
	CNsReplyReader bytewise;
	std::vector<size_t> cuts;
	// Cuts 1..13 give fourteen one-byte pieces.
	for (size_t i = 1; i < reply.size(); i++)
		cuts.push_back(i);
	TNsReplyProgress last;
	EXPECT_EQ(want, FeedPieces(bytewise, reply, cuts, &last));
}

TEST(NsReplyReader, OneByteWaitsForTheRestOfTheHeader)
{
	CNsReplyReader reader;
	std::vector<std::string> fronts;
	// Only the kind byte arrives, so the count is unknown: the header stays unparsed and the
	// single byte is kept.
	TNsReplyProgress p = reader.Feed("\x02", 1, nullptr, &fronts);
	EXPECT_FALSE(p.headerParsed);
	EXPECT_FALSE(p.complete);
	EXPECT_TRUE(reader.FirstPieceExpected());
	EXPECT_EQ(1, reader.GetKeptBytes());
}

TEST(NsReplyReader, KindDecidesTheSchemeAndThePortIsLowByteFirst)
{
	struct Case
	{
		const char *reply;
		std::vector<std::string> fronts;
	} cases[] = {
		// Any kind but 0 and 2 is TCP, also a negative one; the port is low byte first:
		// 34 12 = 0x1234 = 4660, FF FF = 65535.
		{"07 01 7F 00 00 01 34 12", {"tcp://127.0.0.1:4660"}},
		{"FF 01 C0 A8 01 02 FF FF", {"tcp://192.168.1.2:65535"}},
		{"01 01 01 02 03 04 00 00", {"tcp://1.2.3.4:0"}},
		// UDP fronts have no transport and are left out; they still count.
		{"00 02 0A 00 00 01 90 1F 0A 00 00 02 91 1F", {}},
		// Entries beyond the announced number are registered too.
		{"01 01 0A 00 00 01 90 1F 0A 00 00 02 91 1F", {"tcp://10.0.0.1:8080", "tcp://10.0.0.2:8081"}},
		// Zero or a negative number: complete at once, an entry present still counts.
		{"01 00", {}},
		{"01 80 0A 00 00 01 90 1F", {"tcp://10.0.0.1:8080"}},
	};
	for (const Case &c : cases) {
		// Each reply is fed whole and must be complete even when entries exceed the count or the
		// count is 0 or negative.
		SCOPED_TRACE(c.reply);
		CNsReplyReader reader;
		std::string reply = Bytes(c.reply);
		std::vector<std::string> fronts;
		TNsReplyProgress p = reader.Feed(reply.data(), static_cast<int>(reply.size()), nullptr, &fronts);
		EXPECT_TRUE(p.complete);
		EXPECT_EQ(c.fronts, fronts);
	}
}

TEST(NsReplyReader, FrontsOfAProxiedNameServerUseTheSameProxy)
{
	// The name server is reached through a SOCKS5 proxy with credentials. Fronts take the address
	// and port from the reply but keep the proxy part.
	CServiceName nameServer("socks5://10.0.0.8:9000/u:p@10.0.0.9:1080");
	CNsReplyReader reader;
	std::string reply = Bytes("00 01 0A 00 00 01 90 1F");
	std::vector<std::string> fronts;
	reader.Feed(reply.data(), static_cast<int>(reply.size()), &nameServer, &fronts);
	EXPECT_EQ((std::vector<std::string>{"socks5://10.0.0.1:8080/u:p@10.0.0.9:1080"}), fronts);
	// Parsing the built string back shows it is a valid service name whose proxy host survived.
	CServiceName parsed(fronts[0].c_str());
	EXPECT_TRUE(parsed.IsValid());
	EXPECT_STREQ("10.0.0.9", parsed.GetProxyHost());
}

TEST(NsReplyReader, ResetStartsANewReplyButKeepsNothingOfTheOld)
{
	CNsReplyReader reader;
	std::string reply = Bytes(kTwoTlsFronts);
	std::vector<std::string> fronts;
	// Four bytes leave two bytes of the first entry kept. After Reset, the full reply yields
	// exactly two fronts, so none of the old bytes mix in.
	reader.Feed(reply.data(), 4, nullptr, &fronts);
	reader.Reset();
	EXPECT_TRUE(reader.FirstPieceExpected());
	EXPECT_EQ(0, reader.GetKeptBytes());
	TNsReplyProgress p = reader.Feed(reply.data(), static_cast<int>(reply.size()), nullptr, &fronts);
	EXPECT_TRUE(p.headerParsed);
	EXPECT_EQ(2u, fronts.size());
}

TEST(NsReplyReader, OversizedPiecesAreReadWithoutOverflow)
{
	// Five kept bytes followed by a full 4096-byte piece: more than the reply buffer.
	std::string reply = Bytes("01 7F 0A 00 00");
	std::string big(4096, '\x01');
	CNsReplyReader reader;
	std::vector<std::string> fronts;
	reader.Feed(reply.data(), static_cast<int>(reply.size()), nullptr, &fronts);
	// Header kind 1, count 127; three entry bytes are kept.
	EXPECT_EQ(3, reader.GetKeptBytes());
	TNsReplyProgress p = reader.Feed(big.data(), static_cast<int>(big.size()), nullptr, &fronts);
	EXPECT_TRUE(p.complete);
	// 3 + 4096 = 4099 bytes make 683 entries with 1 byte left over.
	EXPECT_EQ((3u + 4096) / 6, fronts.size());
	EXPECT_EQ((3 + 4096) % 6, reader.GetKeptBytes());
	// A much larger piece, as a pure function sees it.
	std::string huge(1 << 20, '\x02');
	CNsReplyReader other;
	fronts.clear();
	other.Feed(huge.data(), static_cast<int>(huge.size()), nullptr, &fronts);
	// Header kind 2 and count 2 take two bytes; the other 1048574 bytes hold 174762 whole entries.
	EXPECT_EQ(((1u << 20) - 2) / 6, fronts.size());
}

TEST(NsReplyReader, GarbageInRandomPiecesNeverBreaksIt)
{
	// The fixed seed makes every run the same. Lengths are 0..299 bytes and pieces are 0..19
	// bytes, so empty pieces occur.
	std::mt19937 rng(1234);
	for (int round = 0; round < 500; round++) {
		std::string reply(rng() % 300, '\0');
		for (char &c : reply)
			c = static_cast<char>(rng());
		CNsReplyReader reader;
		std::vector<std::string> fronts;
		size_t at = 0;
		while (at < reply.size()) {
			size_t n = std::min<size_t>(reply.size() - at, rng() % 20);
			reader.Feed(reply.data() + at, static_cast<int>(n), nullptr, &fronts);
			at += n;
		}
		// There can be at most one front per six bytes. With no name server given, every front is
		// tcp or ssl, since the UDP kind gives none.
		EXPECT_LE(fronts.size(), reply.size() / 6);
		for (const std::string &f : fronts)
			EXPECT_TRUE(f.compare(0, 6, "tcp://") == 0 || f.compare(0, 6, "ssl://") == 0) << f;
	}
	CNsReplyReader reader;
	std::vector<std::string> fronts;
	// A null pointer with length 0, and a negative length, both leave the header unparsed.
	EXPECT_FALSE(reader.Feed(nullptr, 0, nullptr, &fronts).headerParsed);
	EXPECT_FALSE(reader.Feed("x", -5, nullptr, &fronts).headerParsed);
}

} // namespace
