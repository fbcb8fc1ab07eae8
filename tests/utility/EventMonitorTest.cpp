/*
 * Tests CEventMonitor, which formats event texts and hands them to the process-wide probe logger
 * held by CMonitorIndex. Levelled reports above the log level set through CMonitorIndex::init are
 * dropped, except level 7, which always passes and is sent as raw text. The text-only forms join
 * the monitor's own words with the caller's and pass even at level none. Compile-time checks pin
 * down how a literal 0 level is resolved, and the fixture installs a recording logger and restores
 * the level after each test.
 */
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "support/UtilityTestSupport.h"
#include "utility/EventMonitor.h"

namespace {

// A call the way a program writes it, with a literal level, compiles or not.
template <class M, class = void>
struct ZeroLevelWithFourTextsCompiles : std::false_type
{
};
// Chosen only when report(level, name, format, text) is a valid expression for M; otherwise the
// false_type primary template applies.
template <class M>
struct ZeroLevelWithFourTextsCompiles<
	M, std::void_t<decltype(std::declval<M &>().report(0, "Name", "%s", "x"))>> : std::true_type
{
};
template <class M, class = void>
struct FiveLevelWithFourTextsCompiles : std::false_type
{
};
template <class M>
struct FiveLevelWithFourTextsCompiles<
	M, std::void_t<decltype(std::declval<M &>().report(5, "Name", "%s", "x"))>> : std::true_type
{
};
// 0 is also a null pointer: the four-text form and the levelled form tie, so such a call
// is rejected by the compiler rather than sent under the wrong form.
static_assert(!ZeroLevelWithFourTextsCompiles<CEventMonitor>::value, "ambiguous call compiles");
// A nonzero literal has no conversion to a pointer, so it can only pick the levelled form.
static_assert(FiveLevelWithFourTextsCompiles<CEventMonitor>::value, "levelled call");

class EventMonitorTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The level and the logger are shared by the whole process, so the old level is restored
		// in TearDown.
		m_savedLevel = CMonitorIndex::getLogLevel();
		CMonitorIndex::setProbeLogger(&m_logger);
	}
	void TearDown() override
	{
		CMonitorIndex::setProbeLogger(nullptr);
		SetLevel(std::to_string(m_savedLevel));
	}
	// init also writes the switches; these tests do not read them.
	static void SetLevel(const std::string &level)
	{
		TableParameters config({{"LogLevel", level}});
		CMonitorIndex::init(nullptr, &config);
	}

	RecordingProbeLogger m_logger;
	int m_savedLevel = 0;
};

TEST_F(EventMonitorTest, LevelledEventsPassUpToTheLogLevelAndLevelSevenGoesRaw)
{
	SetLevel("info");
	// At info, level 6 is above the log level and is dropped, while 5 and 2 pass as 'name level
	// text'. Level 7 skips the filter and is sent raw, without name or level.
	stdEventMonitor.report(6, "Debug", "dropped");
	stdEventMonitor.report(5, "Connect", "Session up");
	stdEventMonitor.report(5, "Connect", "Connect to %s:%d", "front", 17001);
	stdEventMonitor.report(2, "EnvError", "can not open config file %s", "a.ini");
	stdEventMonitor.report(7, "Ignored", "arch%d", 20261214);
	EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({
					   Rec("event", "Connect 5 Session up"),
					   Rec("event", "Connect 5 Connect to front:17001"),
					   Rec("event", "EnvError 2 can not open config file a.ini"),
					   Raw("arch20261214"),
				   }));
}

TEST_F(EventMonitorTest, AtLevelZeroOnlyLevelSevenAndLevelsUpToZeroPass)
{
	SetLevel("none");
	// At none the level is 0, so 1 is dropped while 0 and -1 pass; 7 still goes raw.
	stdEventMonitor.report(1, "Low", "dropped");
	stdEventMonitor.report(0, "Boot", "started %d", 1);
	stdEventMonitor.report(-1, "Neg", "kept");
	stdEventMonitor.report(7, "Raw", "rotate");
	EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({
					   Rec("event", "Boot 0 started 1"),
					   Rec("event", "Neg -1 kept"),
					   Raw("rotate"),
				   }));
}

TEST_F(EventMonitorTest, LiteralZeroLevelWithOneTextTakesTheTwoTextForm)
{
	SetLevel("debug");
	// report(0, text) is report(null, text): the null first word is sent empty, whatever
	// the level.
	stdEventMonitor.report(0, "disk full");
	SetLevel("none");
	stdEventMonitor.report(0, "disk full");
	EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({Rec("event", "   disk full"),
							     Rec("event", "   disk full")}));
}

TEST_F(EventMonitorTest, TextFormsJoinTheMonitorsWordsWithSpaces)
{
	CEventMonitor monitor("host1", "trader", "7");
	// The four-text form sends exactly the given words. The two-text form places its first word
	// before the monitor's second and third words, and the one-text form places all three monitor
	// words first. stdEventMonitor's words come out empty, leaving three spaces before 'plain',
	// and null words also read as empty.
	monitor.report("a", "b", "c", "d");
	monitor.report("Login", "user 1 logged in");
	monitor.report("heartbeat lost");
	stdEventMonitor.report("plain");
	monitor.report(nullptr, nullptr, nullptr, nullptr);
	EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({
					   Rec("event", "a b c d"),
					   Rec("event", "Login trader 7 user 1 logged in"),
					   Rec("event", "host1 trader 7 heartbeat lost"),
					   Rec("event", "   plain"),
					   Rec("event", "   "),
				   }));
}

TEST_F(EventMonitorTest, NothingIsSentWithoutAProbeLogger)
{
	SetLevel("debug");
	// With no probe logger, every form sends nothing, level 7 and the text forms included.
	CMonitorIndex::setProbeLogger(nullptr);
	stdEventMonitor.report(5, "Connect", "x");
	stdEventMonitor.report(7, "Raw", "rotate");
	stdEventMonitor.report("a", "b", "c", "d");
	stdEventMonitor.report("text");
	stdEventMonitor.report(&m_logger);
	EXPECT_TRUE(m_logger.records.empty());
}

TEST_F(EventMonitorTest, EventTextsAreCutToTheEventBuffer)
{
	SetLevel("debug");
	std::string big(6000, 'x');
	// Each text is cut to EVENT_TEXT_SIZE - 1 characters in all. 'Big 5 ' and 'a b c ' use six of
	// them; the raw form uses none.
	stdEventMonitor.report(5, "Big", "%s", big.c_str());
	stdEventMonitor.report(7, "Raw", "%s", big.c_str());
	stdEventMonitor.report("a", "b", "c", big.c_str());
	std::vector<ProbeRecord> got = m_logger.Take();
	ASSERT_EQ(got.size(), 3u);
	EXPECT_EQ(got[0].value, "Big 5 " + std::string(EVENT_TEXT_SIZE - 1 - 6, 'x'));
	EXPECT_EQ(got[1].value, std::string(EVENT_TEXT_SIZE - 1, 'x'));
	EXPECT_EQ(got[2].value, "a b c " + std::string(EVENT_TEXT_SIZE - 1 - 6, 'x'));
}

} // namespace
