// A subscriber of one incoming series: strict order, dispatch before counting and without
// its lock, and the query flow control on a clock the test moves.
#include <gtest/gtest.h>

#include <vector>

#include "ftdcprotocol/FTDCPackage.h"
#include "support/Hex.h"
#include "support/ManualClock.h"
#include "support/TempDir.h"
#include "userapi/OrvexFtdcUserSubscriber.h"
#include "userapi/OrvexUserFlow.h"

namespace {

// Records what it could see at each dispatch.
class CRecordingSubscriber : public COrvexFtdcUserSubscriber
{
public:
	CRecordingSubscriber(CFlow *flow, unsigned short series) : COrvexFtdcUserSubscriber(nullptr, flow, series) {}

	struct TSeen
	{
		uint32_t sequence;
		int countAtDispatch;
		int outstandingAtDispatch;
		int admission; // what a query issued from the callback got; 1 when none was issued
	};
	std::vector<TSeen> seen;
	bool queryFromCallback = false;

protected:
	void Dispatch(CFTDCPackage *package) override
	{
		// Both calls take the subscriber's lock: they would spin for ever if it were held.
		TSeen s = {package->m_FTDCHeader.SequenceNumber, GetReceivedCount(), GetOutstandingCount(), 1};
		if (queryFromCallback)
			s.admission = AddOneToFlow();
		seen.push_back(s);
	}
};

class UserSubscriberTest : public ::testing::Test
{
protected:
	static void Deliver(COrvexFtdcUserSubscriber &subscriber, uint32_t sequence, char chain = 'L')
	{
		CFTDCPackage package;
		package.ConstructAllocate(64, FTDC_HEADER_LENGTH);
		package.PreparePackage(0x3011, static_cast<unsigned char>(chain), 12);
		package.m_FTDCHeader.SequenceNumber = sequence;
		subscriber.HandleMessage(&package);
	}

	CManualClock m_clock{1000000};
	CClockScope m_clockScope{&m_clock};
	CTempDir m_dir;
};

TEST_F(UserSubscriberTest, AcceptsOnlyTheNextNumberAndCountsAfterDispatch)
{
	// A private file at count 52 (0x34), phase 0x2F1C.
	WriteFileBytes(m_dir.Prefix() + "Private.con", Hex("2F 1C 00 00 00 34"));
	COrvexUserFlow flow("Private", m_dir.Prefix().c_str(), true);
	CRecordingSubscriber subscriber(&flow, 2);
	Deliver(subscriber, 52);
	Deliver(subscriber, 54);
	EXPECT_TRUE(subscriber.seen.empty());
	EXPECT_EQ(ReadFileBytes(m_dir.Prefix() + "Private.con"), Hex("2F 1C 00 00 00 34"));
	Deliver(subscriber, 53);
	Deliver(subscriber, 54);
	ASSERT_EQ(subscriber.seen.size(), 2u);
	EXPECT_EQ(subscriber.seen[0].sequence, 53u);
	EXPECT_EQ(subscriber.seen[0].countAtDispatch, 52);
	EXPECT_EQ(subscriber.seen[1].countAtDispatch, 53);
	EXPECT_EQ(ReadFileBytes(m_dir.Prefix() + "Private.con"), Hex("2F 1C 00 00 00 36"));
}

TEST_F(UserSubscriberTest, MoveToSetsTheNextAcceptedNumber)
{
	WriteFileBytes(m_dir.Prefix() + "Private.con", Hex("2F 1C 00 00 00 34"));
	COrvexUserFlow flow("Private", m_dir.Prefix().c_str(), true);
	CRecordingSubscriber subscriber(&flow, 2);
	subscriber.MoveTo(40);
	EXPECT_EQ(ReadFileBytes(m_dir.Prefix() + "Private.con"), Hex("2F 1C 00 00 00 28"));
	Deliver(subscriber, 53);
	Deliver(subscriber, 41);
	ASSERT_EQ(subscriber.seen.size(), 1u);
	EXPECT_EQ(subscriber.seen[0].sequence, 41u);
}

TEST_F(UserSubscriberTest, ResumePointFollowsTheResumeType)
{
	WriteFileBytes(m_dir.Prefix() + "Private.con", Hex("2F 1C 00 00 00 34"));
	COrvexUserFlow flow("Private", m_dir.Prefix().c_str(), true);
	COrvexFtdcUserSubscriber subscriber(nullptr, &flow, 2);
	EXPECT_EQ(subscriber.GetResumeType(), USER_RESUME_FROM_RECEIVED);
	const struct
	{
		int type;
		int point;
	} cases[] = {{USER_RESUME_FROM_START, 0}, {USER_RESUME_FROM_RECEIVED, 52}, {USER_RESUME_FROM_NOW, -1}};
	for (const auto &c : cases) {
		subscriber.SetResumeType(c.type);
		EXPECT_EQ(subscriber.GetResumePoint(), c.point) << "type " << c.type;
	}
}

TEST_F(UserSubscriberTest, LastQueryPackageFreesTheSlotBeforeItsCallbacks)
{
	COrvexUserFlow flow("QueryRsp", m_dir.Prefix().c_str(), false);
	CRecordingSubscriber subscriber(&flow, 4);
	subscriber.SetQueryFreq(10);
	ASSERT_EQ(subscriber.AddOneToFlow(), 0);
	subscriber.queryFromCallback = true;
	Deliver(subscriber, 1, 'C');
	Deliver(subscriber, 2, 'C');
	Deliver(subscriber, 3, 'L');
	ASSERT_EQ(subscriber.seen.size(), 3u);
	// Middle packages keep the slot: a query from their callbacks is refused.
	EXPECT_EQ(subscriber.seen[0].outstandingAtDispatch, 1);
	EXPECT_EQ(subscriber.seen[0].admission, -2);
	EXPECT_EQ(subscriber.seen[1].admission, -2);
	// The last one frees it first, so the callback of the last record may query again.
	EXPECT_EQ(subscriber.seen[2].outstandingAtDispatch, 0);
	EXPECT_EQ(subscriber.seen[2].admission, 0);
	EXPECT_EQ(ReadFileBytes(m_dir.Prefix() + "QueryRsp.con"), Hex("00 00 00 00 00 03"));
}

TEST_F(UserSubscriberTest, QueryControlAdmitsByOutstandingThenRate)
{
	COrvexFtdcUserSubscriber query(nullptr, nullptr, 4);
	EXPECT_EQ(query.AddOneToFlow(), 0);
	// Unanswered and fresh: the outstanding test comes before the rate test.
	EXPECT_EQ(query.AddOneToFlow(), -2);
	// The answer's last package arrives (the series' subscriber releases the slot).
	query.CleanControl();
	EXPECT_EQ(query.AddOneToFlow(), 0);
	COrvexFtdcUserSubscriber rate(nullptr, nullptr, 4);
	ASSERT_EQ(rate.AddOneToFlow(), 0);
	Deliver(rate, 1, 'L');
	EXPECT_EQ(rate.AddOneToFlow(), -3);
	m_clock.Advance(1 * 1000);
	EXPECT_EQ(rate.AddOneToFlow(), 0);
}

TEST_F(UserSubscriberTest, UnansweredQueryBlocksForThirtySeconds)
{
	COrvexFtdcUserSubscriber query(nullptr, nullptr, 4);
	ASSERT_EQ(query.AddOneToFlow(), 0);
	m_clock.Advance(30 * 1000);
	EXPECT_EQ(query.AddOneToFlow(), -2);
	m_clock.Advance(1 * 1000);
	EXPECT_EQ(query.AddOneToFlow(), 0);
	EXPECT_EQ(query.GetOutstandingCount(), 1);
}

TEST_F(UserSubscriberTest, QueryFreqBoundsEachSecond)
{
	const struct
	{
		int freq;
		int admittedInOneSecond;
	} cases[] = {{6, 6}, {1, 1}, {0, 1}, {-1, 20}};
	for (const auto &c : cases) {
		COrvexFtdcUserSubscriber query(nullptr, nullptr, 4);
		query.SetQueryFreq(c.freq);
		int admitted = 0;
		for (int i = 0; i < 20; i++) {
			if (query.AddOneToFlow() == 0) {
				admitted++;
				// Without a counter flow every answer is number 1.
				Deliver(query, 1, 'L');
			}
		}
		EXPECT_EQ(admitted, c.admittedInOneSecond) << "QueryFreq " << c.freq;
		// The next second starts a new count.
		m_clock.Advance(1 * 1000);
		EXPECT_EQ(query.AddOneToFlow(), 0) << "QueryFreq " << c.freq;
	}
}

TEST_F(UserSubscriberTest, CancelledAdmissionLeavesNothingOutstanding)
{
	COrvexFtdcUserSubscriber query(nullptr, nullptr, 4);
	query.SetQueryFreq(2);
	ASSERT_EQ(query.AddOneToFlow(), 0);
	query.CancelOneFromFlow();
	EXPECT_EQ(query.GetOutstandingCount(), 0);
	// Neither the slot nor the second's budget stays used.
	EXPECT_EQ(query.AddOneToFlow(), 0);
	query.CancelOneFromFlow();
	EXPECT_EQ(query.AddOneToFlow(), 0);
}

TEST_F(UserSubscriberTest, SeriesWithoutControlAdmitEverything)
{
	COrvexFtdcUserSubscriber priv(nullptr, nullptr, 2);
	for (int i = 0; i < 5; i++)
		EXPECT_EQ(priv.AddOneToFlow(), 0);
}

} // namespace
