/*
 * Drives the FTDC protocol layer from both sides, with a capture layer below it (id 1) and
 * recording callbacks above it. Outgoing, cached flows are published on sequence series. Each
 * PublishSend pass takes up to 40 packages per series off that series' reader, numbering them per
 * series and restarting at 1 on a phase change. Incoming, frames built with FTDCWire go to
 * HandlePackage. A subscriber gets only the next number of its series, other series reach the
 * package callback, and length errors raise 0xA001.
 */
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datastruct/CachedFlow.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "ftdcprotocol/FTDCProtocol.h"
#include "ftdcprotocol/FTDCPubEndPoint.h"
#include "ftdcprotocol/FTDCSubscriber.h"
#include "support/FTDCWire.h"
#include "support/NetTestSupport.h"

namespace {

// Reads a big-endian field of a captured frame; the offsets used are 2 series, 4 TID, 8 number, 12
// field count and 16 request id, with the body from 20.
uint32_t Get32(const std::string &b, size_t at)
{
	const unsigned char *u = reinterpret_cast<const unsigned char *>(b.data() + at);
	return static_cast<uint32_t>(u[0]) << 24 | u[1] << 16 | u[2] << 8 | u[3];
}

uint16_t Get16(const std::string &b, size_t at)
{
	const unsigned char *u = reinterpret_cast<const unsigned char *>(b.data() + at);
	return static_cast<uint16_t>(u[0] << 8 | u[1]);
}

class CCountingSubscriber : public CFTDCSubscriber
{
public:
	// received is the count already taken, so the next number expected is received + 1; each
	// HandleMessage raises it.
	CCountingSubscriber(unsigned short series, int received) : m_series(series), count(received) {}
	void SetCommPhaseNo(unsigned short phase) override { phases.push_back(phase); }
	unsigned short GetSequenceSeries() override { return m_series; }
	int GetReceivedCount() override { return count; }
	void HandleMessage(CFTDCPackage *package) override
	{
		numbers.push_back(package->m_FTDCHeader.SequenceNumber);
		bodies.emplace_back(package->Address(), package->Length());
		count++;
	}
	unsigned short m_series;
	int count;
	std::vector<uint32_t> numbers;
	std::vector<std::string> bodies;
	std::vector<unsigned short> phases;
};

class CPackageSink : public CProtocolCallback
{
public:
	// Records the series and number of every package the layer hands up instead of to a
	// subscriber.
	int HandlePackage(CPackage *package, CProtocol *) override
	{
		CFTDCPackage *p = static_cast<CFTDCPackage *>(package);
		series.push_back(p->m_FTDCHeader.SequenceSeries);
		numbers.push_back(p->m_FTDCHeader.SequenceNumber);
		return 0;
	}
	std::vector<uint16_t> series;
	std::vector<uint32_t> numbers;
};

// capture <- FTDC (id 1); received packages are handed in as the compression layer would.
class FTDCLayer : public testing::Test
{
protected:
	FTDCLayer()
	{
		// Published frames land in bottom.frames in send order; sink and events record what comes
		// up from below.
		layer.AttachLower(&bottom, 1);
		layer.RegisterUpperHandler(&sink);
		layer.RegisterErrorHandler(&events);
	}
	~FTDCLayer() override { layer.DetachLower(&bottom); }

	int Receive(uint16_t series, uint32_t seq, const std::string &body = "xy", int contentLength = -1)
	{
		TWireHeader h;
		h.series = series;
		h.seq = seq;
		h.tid = 0x1234;
		// A value other than the default -1 lets the mismatch test announce a length the body does
		// not have.
		h.contentLength = contentLength;
		CPackage lower;
		LoadPackage(lower, FTDCWire::Package(h, body));
		return layer.HandlePackage(&lower, nullptr);
	}
	// Appends n whole packages (header and body) to the flow; the body names the message.
	static void Fill(CCachedFlow &flow, int n)
	{
		for (int i = 0; i < n; i++) {
			TWireHeader h;
			h.tid = 0x5000;
			h.requestId = 77;
			// The body names the message by the flow's count before the append, so the first
			// message is "m0".
			std::string msg = FTDCWire::Package(h, FTDCWire::Record(9, "m" + std::to_string(flow.GetCount())));
			flow.Append(&msg[0], static_cast<int>(msg.size()));
		}
	}
	std::vector<uint32_t> SentNumbers(size_t from = 0)
	{
		std::vector<uint32_t> out;
		// from skips frames already checked, so each pass can be compared on its own.
		for (size_t i = from; i < bottom.frames.size(); i++)
			out.push_back(Get32(bottom.frames[i], 8));
		return out;
	}
	static std::vector<uint32_t> Range(uint32_t first, uint32_t last)
	{
		std::vector<uint32_t> out;
		for (uint32_t i = first; i <= last; i++)
			out.push_back(i);
		return out;
	}

	CSelectReactor reactor;
	CCaptureLayer bottom{&reactor};
	CFTDCProtocol layer{&reactor};
	CPackageSink sink;
	CEventRecorder events{&reactor};
};

TEST_F(FTDCLayer, PublishesAtMost40PerSeriesPerPassNumberedFrom1)
{
	CCachedFlow flow(false, 0, 1 << 16);
	Fill(flow, 100);
	// Publish(flow, series, start) with start 0 sends every message: 100 take passes of 40, 40 and
	// 20, and a fourth pass finds nothing.
	layer.Publish(&flow, 1, 0);
	layer.PublishSend();
	EXPECT_EQ(Range(1, 40), SentNumbers());
	layer.PublishSend();
	EXPECT_EQ(Range(41, 80), SentNumbers(40));
	layer.PublishSend();
	EXPECT_EQ(Range(81, 100), SentNumbers(80));
	layer.PublishSend();
	EXPECT_EQ(100u, bottom.frames.size());
	// Message 0 went out as number 1 of series 1, with its stored kind, request and body,
	// and a fresh field count.
	const std::string &first = bottom.frames[0];
	EXPECT_EQ(1, Get16(first, 2));
	EXPECT_EQ(0x5000u, Get32(first, 4));
	EXPECT_EQ(1, Get16(first, 12));
	EXPECT_EQ(77u, Get32(first, 16));
	EXPECT_EQ(FTDCWire::Record(9, "m0"), first.substr(20));
}

TEST_F(FTDCLayer, EachSeriesHasItsOwnNumbersAndBatch)
{
	CCachedFlow dialog(false, 0, 1 << 16), query(false, 0, 1 << 16);
	Fill(dialog, 50);
	Fill(query, 3);
	layer.Publish(&dialog, 1, 0);
	layer.Publish(&query, 4, 0);
	layer.PublishSend();
	// Indexed by series, each frame's number must be one past the last frame of its own series, so
	// both series count from 1 even when interleaved.
	int perSeries[5] = {0, 0, 0, 0, 0};
	for (const std::string &f : bottom.frames) {
		uint16_t series = Get16(f, 2);
		ASSERT_LT(series, 5);
		EXPECT_EQ(static_cast<uint32_t>(++perSeries[series]), Get32(f, 8));
	}
	// The limit of 40 is per series: series 1 stops at 40 of 50, while all 3 of series 4 go out in
	// the same pass.
	EXPECT_EQ(40, perSeries[1]);
	EXPECT_EQ(3, perSeries[4]);
}

TEST_F(FTDCLayer, PublishingAPublishedSeriesAgainOnlyMovesIt)
{
	CCachedFlow flow(false, 0, 1 << 16), other(false, 0, 1 << 16);
	Fill(flow, 20);
	Fill(other, 20);
	layer.Publish(&flow, 2, 0);
	CFTDCPubEndPoint *first = layer.GetPubEndPoint(2);
	// A second Publish on series 2 keeps the first end point and flow and only moves the reader to
	// 10, so numbers 11 to 20 go out and other is never read.
	layer.Publish(&other, 2, 10);
	EXPECT_EQ(first, layer.GetPubEndPoint(2));
	EXPECT_EQ(&flow, first->GetFlow());
	layer.PublishSend();
	EXPECT_EQ(Range(11, 20), SentNumbers());
	layer.UnPublish(2);
	EXPECT_EQ(nullptr, layer.GetPubEndPoint(2));
	// Unpublishing a series with no end point must be harmless.
	layer.UnPublish(2);
}

TEST_F(FTDCLayer, PhaseChangeRestartsTheSeriesAtNumber1)
{
	CCachedFlow flow(false, 0, 1 << 16);
	Fill(flow, 5);
	layer.Publish(&flow, 1, 0);
	layer.PublishSend();
	// After the 5 already sent, the phase change makes the two messages appended next go out as 1
	// and 2.
	flow.SetCommPhaseNo(2);
	Fill(flow, 2);
	layer.PublishSend();
	EXPECT_EQ(std::vector<uint32_t>({1, 2, 3, 4, 5, 1, 2}), SentNumbers());
}

TEST_F(FTDCLayer, MovingTheReaderKeepsAPhaseChangeVisible)
{
	CCachedFlow flow(false, 0, 1 << 16);
	Fill(flow, 5);
	layer.Publish(&flow, 1, 0);
	flow.SetCommPhaseNo(3);
	Fill(flow, 5);
	layer.Publish(&flow, 1, 4);
	layer.PublishSend();
	// The reader still knew the old phase: the new one is read from its start.
	EXPECT_EQ(Range(1, 5), SentNumbers());
}

TEST_F(FTDCLayer, SubscriberGetsOnlyTheNextNumber)
{
	CCountingSubscriber sub(2, 7);
	layer.RegisterSubscriber(&sub);
	struct Step
	{
		uint32_t seq;
		bool delivered;
	} steps[] = {{7, false}, {9, false}, {8, true}, {8, false}, {9, true}, {0, false}, {11, false}, {10, true}};
	// With 7 received, only 8 is taken. A repeat (7, the second 8), a gap (9 before 8, 11 before
	// 10) or a wrap back to 0 is dropped, yet Receive still returns 0.
	for (const Step &s : steps) {
		size_t before = sub.numbers.size();
		EXPECT_EQ(0, Receive(2, s.seq)) << s.seq;
		EXPECT_EQ(before + (s.delivered ? 1 : 0), sub.numbers.size()) << s.seq;
	}
	EXPECT_EQ(std::vector<uint32_t>({8, 9, 10}), sub.numbers);
	// Packages of a subscribed series never reach the package callback, even when dropped.
	EXPECT_TRUE(sink.series.empty());
}

TEST_F(FTDCLayer, ComparesNumbersIn32Bits)
{
	CCountingSubscriber sub(3, -1); // 0xFFFFFFFF accepted, the next one is 0
	layer.RegisterSubscriber(&sub);
	Receive(3, 0);
	// A received count of -1 is 0xFFFFFFFF in 32 bits, so 0 is the next number and is delivered.
	EXPECT_EQ(std::vector<uint32_t>({0}), sub.numbers);
}

TEST_F(FTDCLayer, SecondSubscriberOfASeriesIsIgnored)
{
	CCountingSubscriber a(1, 0), b(1, 0);
	layer.RegisterSubscriber(&a);
	// b's registration is ignored, so a keeps the series' end point and gets number 1.
	layer.RegisterSubscriber(&b);
	Receive(1, 1);
	EXPECT_EQ(1u, a.numbers.size());
	EXPECT_TRUE(b.numbers.empty());
	// Unregistering b removes the series' end point, whoever it serves.
	layer.UnRegisterSubscriber(&b);
	EXPECT_EQ(nullptr, layer.GetSubEndPoint(1));
	Receive(1, 2);
	EXPECT_EQ(1u, a.numbers.size());
	// With no end point left, series 1 falls through to the package callback.
	EXPECT_EQ(std::vector<uint16_t>({1}), sink.series);
}

TEST_F(FTDCLayer, PackagesOutsideSubscribedSeriesReachThePackageCallback)
{
	CCountingSubscriber sub(2, 0);
	layer.RegisterSubscriber(&sub);
	Receive(0, 0);
	Receive(3, 1);
	Receive(2, 1);
	EXPECT_EQ(std::vector<uint16_t>({0, 3}), sink.series);
	// Clear drops the subscriber end points, so series 2 now reaches the sink while sub keeps its
	// one message.
	layer.Clear();
	Receive(2, 2);
	EXPECT_EQ(std::vector<uint16_t>({0, 3, 2}), sink.series);
	EXPECT_EQ(1u, sub.numbers.size());
}

TEST_F(FTDCLayer, SetCommPhaseNoReachesEverySubscriber)
{
	CCountingSubscriber a(1, 0), b(4, 0);
	layer.RegisterSubscriber(&a);
	layer.RegisterSubscriber(&b);
	// Each registered subscriber gets the phase exactly once.
	layer.SetCommPhaseNo(9);
	EXPECT_EQ(std::vector<unsigned short>({9}), a.phases);
	EXPECT_EQ(std::vector<unsigned short>({9}), b.phases);
}

TEST_F(FTDCLayer, LengthMismatchRaisesA001AndDeliversNothing)
{
	struct Case
	{
		const char *name;
		std::string body;
		int contentLength;
	} cases[] = {{"longer than announced", "abcde", 4}, {"shorter than announced", "abc", 4},
		     {"announces 65535", "", 65535}};
	for (const Case &c : cases) {
		events.events.clear();
		// An announced length above or below the body, even 65535 with no body, gives -2 and
		// exactly one 0xA001 event.
		EXPECT_EQ(-2, Receive(0, 0, c.body, c.contentLength)) << c.name;
		ASSERT_EQ(1u, events.events.size()) << c.name;
		EXPECT_EQ(0xA001, events.events[0].first) << c.name;
	}
	EXPECT_TRUE(sink.series.empty());
}

TEST_F(FTDCLayer, PackageUnder20BytesIsDroppedWithoutEvent)
{
	CPackage lower;
	// 19 bytes cannot hold the 20-byte header, so the package is dropped silently, unlike the
	// length mismatches above.
	LoadPackage(lower, std::string(19, '\0'));
	layer.HandlePackage(&lower, nullptr);
	EXPECT_TRUE(events.events.empty());
	EXPECT_TRUE(sink.series.empty());
}

} // namespace
