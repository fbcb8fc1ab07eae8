/*
 * Tests the CMonitorIndex registry. Each index registers when constructed and leaves when
 * destroyed, and handleOne and reportAll send the registered values to the process-wide probe
 * logger in registration order. Time comes from a manual clock installed for each test, so the
 * schedule tests move it second by second. init sets the log level and ten log switches from a
 * parameter table. Child processes cover state that outlives a test: the IsActive index that init
 * creates, and the version handling of showVersion.
 */
#include <signal.h>
#include <stdio.h>

#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "utility/MonitorIndexKinds.h"
#include "utility/VersionReport.h"
#include "support/UtilityTestSupport.h"

namespace {

// The order here fixes each switch's character position in Switches and SetSwitches.
bool *const g_switches[] = {&UseBizStatusLog,   &UseBizOperationLog, &UseBizExceptionLog,
			    &UseNetStatusLog,   &UseNetConnectLog,   &UseNetIOLog,
			    &UseNetPackageLog,  &UseNetCompressLog,  &UseNetExceptionLog,
			    &UseProcessLog};

// The ten switches in their published order, as '1' and '0'.
std::string Switches()
{
	std::string s;
	for (bool *sw : g_switches)
		s += *sw ? '1' : '0';
	return s;
}

void SetSwitches(const std::string &s)
{
	// Only '1' turns a switch on; any other character turns it off.
	for (size_t i = 0; i < s.size(); i++)
		*g_switches[i] = s[i] == '1';
}

// The registry, the probe logger, the level and the switches are process-wide: each test
// starts with no logger, a clock of its own far past every earlier test's, and restores
// the level and switches afterwards.
class MonitorTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		static unsigned long long epoch = 0;
		epoch += 3600000; // a multiple of every period used here
		m_base = epoch;
		// The clock is set in milliseconds, so seconds are multiplied by 1000, here and in At.
		m_clock.Set((m_base) * 1000);
		CMonitorIndex::setProbeLogger(nullptr);
		// Frequency 1 makes every handleOne look at the clock. TearDown sets it back because a
		// test may change it.
		CMonitorIndex::setHandleCountCheckFrequncy(1);
		// Lets a check count left by an earlier test run out.
		for (int i = 0; i < 20; i++)
			CMonitorIndex::handleOne();
		m_savedSwitches = Switches();
		m_savedLevel = CMonitorIndex::getLogLevel();
	}
	void TearDown() override
	{
		CMonitorIndex::setProbeLogger(nullptr);
		CMonitorIndex::setHandleCountCheckFrequncy(1);
		TableParameters level({{"LogLevel", std::to_string(m_savedLevel)}});
		CMonitorIndex::init(nullptr, &level);
		SetSwitches(m_savedSwitches);
	}
	void At(unsigned long long second) { m_clock.Set((m_base + second) * 1000); }

	// m_scope is given m_clock's address, so m_clock is declared first and is built before it.
	CManualClock m_clock{0};
	CClockScope m_scope{&m_clock};
	RecordingProbeLogger m_logger;
	unsigned long long m_base = 0;
	std::string m_savedSwitches;
	int m_savedLevel = 0;
};

TEST_F(MonitorTest, ShortPeriodReportsAtFirstWalkThenOnMultiplesOfThePeriod)
{
	At(1000);
	CIntMonitorIndex count("Count", 5, 20);
	CMonitorIndex::setProbeLogger(&m_logger);
	// The first walk reports every index at once. 'prog' and 3 come from the RecordingProbeLogger.
	CMonitorIndex::handleOne();
	EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({Rec("Count", "5")}));
	EXPECT_EQ(m_logger.lastProgram, "prog");
	EXPECT_EQ(m_logger.lastId, 3);

	const struct
	{
		unsigned long long second;
		bool reports;
	} walks[] = {{1001, false}, {1019, false}, {1020, true}, {1021, false},
		     {1039, false}, {1040, true},  {1075, true},  {1079, false}, {1080, true}};
	// With period 20 and the first report at 1000, reports fall on multiples of 20 and walks in
	// between send nothing. 1075 reports because 1060 fell due with no walk, yet the next report
	// is still at 1080, not 1075 plus 20.
	for (const auto &w : walks) {
		At(w.second);
		CMonitorIndex::handleOne();
		EXPECT_EQ(m_logger.Take().size(), w.reports ? 1u : 0u) << "second " << w.second;
	}
}

TEST_F(MonitorTest, LongPeriodReportsAgainAFullPeriodAfterEachReport)
{
	At(1000);
	// Here the next report is a full period after the last one: after 1000 comes 37000 and then
	// 73000, not the multiples 36000 and 72000.
	CStringMonitorIndex version("Version", "v1", 36000);
	CMonitorIndex::setProbeLogger(&m_logger);
	CMonitorIndex::handleOne();
	EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({Rec("Version", "v1")}));
	At(36999);
	CMonitorIndex::handleOne();
	EXPECT_TRUE(m_logger.Take().empty());
	At(37000);
	CMonitorIndex::handleOne();
	EXPECT_EQ(m_logger.Take().size(), 1u);
	At(73000);
	CMonitorIndex::handleOne();
	EXPECT_EQ(m_logger.Take().size(), 1u);
}

TEST_F(MonitorTest, IndexRegisteredLaterWaitsForTheRegistrysNextReportTime)
{
	At(1000);
	CIntMonitorIndex first("First", 1, 20);
	CMonitorIndex::setProbeLogger(&m_logger);
	CMonitorIndex::handleOne();
	EXPECT_EQ(m_logger.Take().size(), 1u);

	At(1005);
	// Registered between walks, Later does not report at 1005. It waits for the registry's next
	// report time, 1020, and then reports after First.
	CIntMonitorIndex later("Later", 2, 20);
	CMonitorIndex::handleOne();
	EXPECT_TRUE(m_logger.Take().empty()) << "the walk waits for second 1020";

	At(1020);
	CMonitorIndex::handleOne();
	EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({Rec("First", "1"), Rec("Later", "2")}));
}

TEST_F(MonitorTest, CheckFrequencyTenLooksAtTheClockOnceInTenCalls)
{
	At(1000);
	CIntMonitorIndex busy("Busy", 9, 1);
	CMonitorIndex::setProbeLogger(&m_logger);
	// With frequency 10 the clock is read once every ten calls. Calls two to ten send nothing even
	// though second 2000 is due, and the eleventh reports.
	CMonitorIndex::setHandleCountCheckFrequncy(10);
	CMonitorIndex::handleOne();
	EXPECT_EQ(m_logger.Take().size(), 1u);
	At(2000);
	for (int call = 2; call <= 10; call++) {
		CMonitorIndex::handleOne();
		EXPECT_TRUE(m_logger.Take().empty()) << "call " << call;
	}
	CMonitorIndex::handleOne();
	EXPECT_EQ(m_logger.Take().size(), 1u);
}

TEST_F(MonitorTest, ReportAllReportsEveryIndexWithoutMovingTheSchedule)
{
	At(1000);
	CIntMonitorIndex a("A", 1, 20);
	CBoolMonitorIndex b("B", false, 50);
	CMonitorIndex::setProbeLogger(&m_logger);
	CMonitorIndex::handleOne();
	EXPECT_EQ(m_logger.Take().size(), 2u);

	At(1001);
	// reportAll sends every index at once but leaves the schedule alone. handleOne at 1001 still
	// sends nothing, and at 1020 only A, with period 20, is due; B waits for 1050.
	CMonitorIndex::reportAll();
	EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({Rec("A", "1"), Rec("B", "0")}));
	CMonitorIndex::handleOne();
	EXPECT_TRUE(m_logger.Take().empty());
	At(1020);
	CMonitorIndex::handleOne();
	EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({Rec("A", "1")}));
}

TEST_F(MonitorTest, NothingIsSentWithoutAProbeLogger)
{
	At(1000);
	CIntMonitorIndex a("A", 1, 20);
	// Without a logger nothing is sent and nothing is held back, so the later reportAll sends only
	// one record.
	CMonitorIndex::reportAll();
	CMonitorIndex::handleOne();
	EXPECT_TRUE(m_logger.records.empty());
	CMonitorIndex::setProbeLogger(&m_logger);
	CMonitorIndex::reportAll();
	EXPECT_EQ(m_logger.Take().size(), 1u);
}

TEST_F(MonitorTest, DestroyedIndexLeavesTheRegistryAndOthersKeepTheirOrder)
{
	CMonitorIndex::setProbeLogger(&m_logger);
	CIntMonitorIndex a("A", 1, 20);
	{
		CIntMonitorIndex b("B", 2, 20);
		CIntMonitorIndex c("C", 3, 20);
		// Indexes report in construction order. Destroying B and C removes them, and D joins at
		// the end, after A.
		CMonitorIndex::reportAll();
		EXPECT_EQ(m_logger.Take(),
			  std::vector<ProbeRecord>({Rec("A", "1"), Rec("B", "2"), Rec("C", "3")}));
	}
	CIntMonitorIndex d("D", 4, 20);
	CMonitorIndex::reportAll();
	EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({Rec("A", "1"), Rec("D", "4")}));
}

TEST_F(MonitorTest, IndexesBuiltAndDestroyedOnManyThreadsLeaveTheRegistryWhole)
{
	CMonitorIndex::setProbeLogger(&m_logger);
	CIntMonitorIndex kept("Kept", 1, 20);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++) {
		// Four threads each build and destroy a thousand indexes. Afterwards only Kept remains
		// registered.
		threads.emplace_back([] {
			for (int round = 0; round < 200; round++) {
				std::vector<std::unique_ptr<CIntMonitorIndex>> batch;
				for (int i = 0; i < 5; i++)
					batch.emplace_back(new CIntMonitorIndex("Temp", i, 20));
			}
		});
	}
	for (std::thread &t : threads)
		t.join();
	CMonitorIndex::reportAll();
	EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({Rec("Kept", "1")}));
}

TEST_F(MonitorTest, EachKindSendsItsRecords)
{
	CMonitorIndex::setProbeLogger(&m_logger);
	int counter = 7;
	int used = 50;
	const char *texts[] = {"a", "", "c"};
	// CIntPtrMonitorIndex reads through its pointer at report time; with a nonzero total it sends
	// a percentage instead, 50 of 200 as 25.00%. CIntUsageMonitorIndex sends its value plus a
	// second record whose name has 'Usage' appended.
	CIntPtrMonitorIndex plain("Plain", &counter, 0, 20);
	CIntPtrMonitorIndex ratio("Ratio", &used, 200, 20);
	CIntUsageMonitorIndex usage("MemoryDatabase", 200, 20);
	usage.setValue(used);
	CFloatMonitorIndex price("Price", 1.5, 20);
	CBoolMonitorIndex active("IsActive", true, 20);
	// CStringMonitorIndex shows the latest text set, and a null text reads as empty.
	// CStringBufferMonitorIndex copies its text, so the later change to source does not show.
	CStringMonitorIndex pointed("Pointed", "old", 20);
	pointed.setValue("new");
	CStringMonitorIndex unset("Unset", nullptr, 20);
	char source[] = "copy";
	CStringBufferMonitorIndex buffered("Buffered", source, 20);
	source[0] = 'X';
	// Array entries are numbered from 1 and empty texts are skipped, so there is no Front.2
	// record.
	CStringBufferArrayMonitorIndex fronts("Front", texts, 3, 20);
	CMonitorIndex::reportAll();
	EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({
					   Rec("Plain", "7"),
					   Rec("Ratio", "25.00%"),
					   Rec("MemoryDatabase", "50"),
					   Rec("MemoryDatabaseUsage", "25.00%"),
					   Rec("Price", "1.500000"),
					   Rec("IsActive", "1"),
					   Rec("Pointed", "new"),
					   Rec("Unset", ""),
					   Rec("Buffered", "copy"),
					   Rec("Front.1", "a"),
					   Rec("Front.3", "c"),
				   }));
}

TEST_F(MonitorTest, PerIntPtrSendsTotalAndTheRiseSinceTheLastReport)
{
	CMonitorIndex::setProbeLogger(&m_logger);
	int counter = 10;
	CPerIntPtrMonitorIndex orders("Orders", &counter, 20);
	const struct
	{
		int value;
		const char *total;
		const char *increase;
	} steps[] = {{10, "10", "0"}, {25, "25", "15"}, {5, "5", "0"}, {5, "5", "0"}, {8, "8", "3"}};
	// The rise is the counter minus its value at the previous report, or 0 when the counter fell
	// or stayed the same: 10 to 25 gives 15, 25 to 5 gives 0, and 5 to 8 gives 3.
	for (const auto &s : steps) {
		counter = s.value;
		CMonitorIndex::reportAll();
		EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({Rec("TatalOrders", s.total),
								     Rec("IncreaseOrders", s.increase)}))
			<< "counter " << s.value;
	}
}

TEST_F(MonitorTest, TotalIndexSendsValueAndRunningTotalThenRestartsTheValue)
{
	CMonitorIndex::setProbeLogger(&m_logger);
	// Each report sends the value added since the last report, plus a running total under the
	// second name, then restarts the value at 0. Adding 3 and then 4 gives totals 3 and 7, and an
	// idle report gives 0 and 7.
	CIntTotalMonitorIndex trades("Trades", "TotalTrades", 20);
	trades.incValue(3);
	CMonitorIndex::reportAll();
	trades.incValue(4);
	CMonitorIndex::reportAll();
	CMonitorIndex::reportAll();
	EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({
					   Rec("Trades", "3"),
					   Rec("TotalTrades", "3"),
					   Rec("Trades", "4"),
					   Rec("TotalTrades", "7"),
					   Rec("Trades", "0"),
					   Rec("TotalTrades", "7"),
				   }));
}

TEST_F(MonitorTest, InlineNamesAndTextsAreCutAtOneHundredCharacters)
{
	CMonitorIndex::setProbeLogger(&m_logger);
	std::string longName(150, 'n');
	std::string longText(300, 't');
	int counter = 1;
	CPerIntPtrMonitorIndex per(longName.c_str(), &counter, 20);
	CIntTotalMonitorIndex total("T", longName.c_str(), 20);
	CStringBufferMonitorIndex text("S", longText.c_str(), 20);
	CMonitorIndex::reportAll();
	// Names built inside an index and copied texts are cut to 100 characters, and the prefix is
	// added to the cut name: 'Tatal' plus 100 n.
	std::string cut(100, 'n');
	EXPECT_EQ(m_logger.Take(), std::vector<ProbeRecord>({
					   Rec(("Tatal" + cut).c_str(), "1"),
					   Rec(("Increase" + cut).c_str(), "0"),
					   Rec("T", "0"),
					   Rec(cut.c_str(), "0"),
					   Rec("S", std::string(100, 't').c_str()),
				   }));
}

TEST(MonitorIndexFatal, FrequencyBelowOneSecondIsRefused)
{
	// A period of zero or below aborts at construction with a DesignError, so each case runs in a
	// child.
	for (int frequency : {0, -5}) {
		ChildResult r = RunInChild([frequency] { CIntMonitorIndex index("Bad", 1, frequency); });
		EXPECT_EQ(Report(r.out), "DesignError:monitor index frequency below 1 second in line 103 of "
				 "file src/utility/MonitorIndex.cpp\n")
			<< frequency;
		EXPECT_FALSE(r.exited);
		EXPECT_EQ(r.status, SIGABRT);
	}
}

TEST_F(MonitorTest, InitSetsLevelAndSwitchesFromTheConfiguration)
{
	// Switch order: BizStatus BizOperation BizException NetStatus NetConnect NetIO
	// NetPackage NetCompress NetException Process.
	const struct
	{
		std::map<std::string, std::string> config;
		int level;
		const char *switches;
	} cases[] = {
		{{{"LogLevel", "debug"}}, 6, "1111111111"},
		{{{"LogLevel", "info"}}, 5, "1111110011"},
		{{{"LogLevel", "info"}, {"UseNetIOLog", "no"}, {"UseNetPackageLog", "yes"}},
		 5,
		 "1111101011"},
		{{{"LogLevel", "critical"}}, 2, "0010000010"},
		{{{"LogLevel", "3"}}, 3, "0010000010"},
		{{{"LogLevel", "none"}}, 0, "0000000000"},
		{{{"LogLevel", "1"}, {"UseProcessLog", "yes"}, {"UseBizStatusLog", "YES"}}, 1, "0000000001"},
		{{{"LogLevel", "9"}}, 6, "1111111111"},
		{{{"LogLevel", "-4"}}, 6, "1111111111"},
		{{{"LogLevel", "0"}}, 0, "0000000000"},
		{{{"LogLevel", "99999999999"}}, 6, "1111111111"},
		{{{"LogLevel", "verbose"}}, 6, "1111111111"},
		{{{"LogLevel", "Info"}}, 6, "1111111111"},
		{{{"LogLevel", "5x"}}, 5, "1111110011"},
	};
	// Named levels map to debug 6, info 5, critical 2 and none 0. The numbers 0, 1 and 3 are kept
	// as they are, and '5x' gives 5. Anything else tried here gives 6: out-of-range numbers,
	// unknown words, and 'Info' written with a capital.
	for (const auto &c : cases) {
		// Every case starts from a mixed pattern, so each switch must be rewritten. At 6 all are
		// on; at 5 NetPackage and NetCompress are off; at 2 and 3 only BizException and
		// NetException are on; at 1 and 0 all are off. After that, 'yes' turns a switch on and
		// 'no' turns it off, matched exactly: 'YES' leaves BizStatus off.
		SetSwitches("0101010101");
		TableParameters config(c.config);
		CMonitorIndex::init(nullptr, &config);
		EXPECT_EQ(CMonitorIndex::getLogLevel(), c.level) << c.config.begin()->second;
		EXPECT_EQ(Switches(), c.switches) << c.config.begin()->second;
	}
	// init with a null logger leaves the probe logger null.
	EXPECT_EQ(CMonitorIndex::getProbeLogger(), nullptr);
}

TEST_F(MonitorTest, InitWithoutLogLevelSetsLevelSixAndKeepsTheSwitches)
{
	SetSwitches("0101010101");
	TableParameters config({{"UseBizStatusLog", "yes"}});
	// Without LogLevel the level becomes 6, but the switches keep their old values except the one
	// key given, so only BizStatus changes.
	CMonitorIndex::init(nullptr, &config);
	EXPECT_EQ(CMonitorIndex::getLogLevel(), 6);
	EXPECT_EQ(Switches(), "1101010101");
}

// The index that init makes lives as long as the process, so these run in a child, which
// prints what the probe logger received.
std::string PrintRecords(const std::vector<ProbeRecord> &records)
{
	std::string text;
	// A record sent with a null param prints as <null>.
	for (const ProbeRecord &r : records)
		text += (r.hasParam ? r.param : "<null>") + "=" + r.value + ";";
	return text;
}

TEST(MonitorIndexChild, InitWithProbeLoggerInstallsItAndPublishesIsActive)
{
	ChildResult r = RunInChild([] {
		RecordingProbeLogger logger;
		TableParameters config({{"LogLevel", "info"}});
		// init installs the logger and creates an IsActive index that reports 1. In the fresh
		// child, it is the only record reportAll sends.
		CMonitorIndex::init(&logger, &config);
		CMonitorIndex::reportAll();
		printf("%s|%d", PrintRecords(logger.Take()).c_str(),
		       CMonitorIndex::getProbeLogger() == &logger);
	});
	EXPECT_TRUE(r.exited);
	EXPECT_EQ(Report(r.out), "IsActive=1;|1");
}

TEST(MonitorIndexChild, VersionRequestPrintsTheVersionAndExitsWithZero)
{
	ChildResult r = RunInChild([] {
		char program[] = "prog";
		char flag[] = "-v";
		char *argv[] = {program, flag, nullptr};
		// With -v, showVersion prints the program name and VERSION_TEXT and exits with status 0,
		// so 'returned' is never printed.
		showVersion(2, argv);
		printf("returned");
	});
	EXPECT_EQ(Report(r.out), std::string("prog version: ") + VERSION_TEXT + "\n");
	EXPECT_TRUE(r.exited);
	EXPECT_EQ(r.status, 0);
}

TEST(MonitorIndexChild, WithoutVersionRequestTheVersionIsPublished)
{
	ChildResult r = RunInChild([] {
		char program[] = "prog";
		char other[] = "-x";
		char *argv[] = {program, other, nullptr};
		// Without -v, whether argc is 2 or 1, showVersion returns, and each of the two calls
		// registers its own Version index, giving two records.
		showVersion(2, argv);
		showVersion(1, argv);
		RecordingProbeLogger logger;
		CMonitorIndex::setProbeLogger(&logger);
		CMonitorIndex::reportAll();
		printf("%s", PrintRecords(logger.Take()).c_str());
	});
	EXPECT_TRUE(r.exited);
	std::string one = std::string("Version=") + VERSION_TEXT + ";";
	EXPECT_EQ(Report(r.out), one + one);
}

} // namespace
