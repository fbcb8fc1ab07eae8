/*
 * Tests CTimeMeter against a manual clock that CClockScope installs for each test, so elapsed
 * times come out as exact numbers. The tests show that nested starts time only the outermost pair,
 * that a disabled meter ignores everything until allow, how display and output format the totals,
 * and that a stop without a start aborts the process.
 */
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>

#include <gtest/gtest.h>

#include "support/CapturingLogger.h"
#include "support/ChildProcess.h"
#include "support/UtilityTestSupport.h"
#include "utility/TimeMeter.h"

namespace {

// open_memstream grows a malloc'd buffer; text and size are final only after fclose, and the
// buffer must then be freed.
std::string Display(CTimeMeter &meter)
{
	char *text = nullptr;
	size_t size = 0;
	FILE *stream = open_memstream(&text, &size);
	meter.display(stream);
	fclose(stream);
	std::string result(text, size);
	free(text);
	return result;
}

class TimeMeterTest : public ::testing::Test
{
protected:
	CManualClock m_clock{0};
	// Declared after the clock, so it is destroyed first and never outlives the clock it
	// installed.
	CClockScope m_scope{&m_clock};
};

TEST_F(TimeMeterTest, NestedStartsMeasureTheOuterPairOnceAndCountTwoCalls)
{
	CTimeMeter meter("Match", 1);
	m_clock.Set(1000);
	meter.start();
	m_clock.Set(1100);
	meter.start();
	m_clock.Set(1200);
	meter.stop();
	m_clock.Set(1350);
	meter.stop();
	// Only the outermost start and its stop count, one call each: 1350 - 1000 = 350 and 2 calls;
	// the inner pair from 1100 to 1200 adds neither time nor calls.
	EXPECT_EQ(meter.getTime(), 350);
	EXPECT_EQ(meter.getCallCount(), 2);

	m_clock.Set(5000);
	meter.start();
	m_clock.Set(5040);
	meter.stop();
	// A second pair adds 5040 - 5000 = 40 and two more calls, giving 390 and 4.
	EXPECT_EQ(meter.getTime(), 390);
	EXPECT_EQ(meter.getCallCount(), 4);
	EXPECT_STREQ(meter.getName(), "Match");
}

TEST_F(TimeMeterTest, DisabledMeterIgnoresStartAndStopEvenAnUnmatchedStop)
{
	CTimeMeter meter("Off", 0);
	// With metering off, even a stop without a start is ignored instead of aborting as in the last
	// test.
	meter.stop();
	meter.start();
	m_clock.Set(500);
	meter.stop();
	EXPECT_EQ(meter.getTime(), 0);
	EXPECT_EQ(meter.getCallCount(), 0);

	// allow(1) turns metering on; the clock already reads 500, so this pair measures 520 - 500 =
	// 20.
	meter.allow(1);
	meter.start();
	m_clock.Set(520);
	meter.stop();
	EXPECT_EQ(meter.getTime(), 20);
	EXPECT_EQ(meter.getCallCount(), 2);
}

TEST_F(TimeMeterTest, DisplayWarnsOfAnOpenStartBeforeTheTotals)
{
	CTimeMeter meter("Query", 1);
	meter.start();
	// The open start is reported first; the total still shows 0 but already counts the start as
	// one call.
	EXPECT_EQ(Display(meter), "Query havn't stopped\nQuery time: 0 milliseconds 1 calls\n");
	m_clock.Set(40);
	meter.stop();
	EXPECT_EQ(Display(meter), "Query time: 40 milliseconds 2 calls\n");
}

TEST_F(TimeMeterTest, OutputWritesNameAndTotalAtLevelZero)
{
	CTimeMeter meter("Query", 1);
	meter.start();
	m_clock.Set(75);
	meter.stop();
	CapturingLogger logger;
	// At indent 2 the logger receives four pieces, all at level 0, that join into a new line, two
	// tabs and type[name]=total.
	meter.output(&logger, 2);
	ASSERT_EQ(logger.outputs.size(), 4u);
	for (const auto &o : logger.outputs)
		EXPECT_EQ(o.first, 0);
	EXPECT_EQ(logger.Text(), "\n\t\tCTimeMeter[Query]=75");
	EXPECT_TRUE(meter.isA("CTimeMeter"));
	EXPECT_TRUE(meter.isA("CBaseObject"));
	// isA matches whole type names only, so a prefix of the name is refused.
	EXPECT_FALSE(meter.isA("CTimeMete"));
	EXPECT_STREQ(meter.getType(), "CTimeMeter");
}

TEST(TimeMeterFatal, StopWithoutStartIsADesignError)
{
	// The abort ends the process, so the stop runs in a child, and the parent checks its output
	// and that it died by SIGABRT instead of exiting.
	ChildResult r = RunInChild([] {
		CTimeMeter meter("Lone", 1);
		meter.stop();
	});
	EXPECT_EQ(Report(r.out),
		  "DesignError:Time meter havn't started in line 73 of file src/utility/TimeMeter.cpp\n");
	EXPECT_FALSE(r.exited);
	EXPECT_EQ(r.status, SIGABRT);
}

} // namespace
