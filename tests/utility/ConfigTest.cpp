/*
 * Tests CConfig, which reads a key=value file into CConfigItem entries in file order when it is
 * constructed, along with CConfigItem itself and the CMemory string pool. Unlike the lookup
 * functions, reading problems here are not fatal: they are sent as level-2 events through
 * CMonitorIndex's probe logger. The fixture therefore sets the level to critical, records the
 * events and restores the previous level afterwards. The pool tests check how blocks are packed,
 * how dup copies, and the DesignError abort on an oversize request.
 */
#include <signal.h>
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "datastruct/Memory.h"
#include "support/CapturingLogger.h"
#include "support/ChildProcess.h"
#include "support/UtilityTestSupport.h"
#include "utility/Config.h"
#include "utility/ConfigItem.h"
#include "utility/EventMonitor.h"

namespace {

// Reading a configuration reports its errors as events, so each test listens at level 2.
class ConfigTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The level and the probe logger are process-wide, so the old level is saved here and put
		// back in TearDown.
		m_savedLevel = CMonitorIndex::getLogLevel();
		TableParameters level({{"LogLevel", "critical"}});
		CMonitorIndex::init(nullptr, &level);
		CMonitorIndex::setProbeLogger(&m_events);
	}
	void TearDown() override
	{
		CMonitorIndex::setProbeLogger(nullptr);
		TableParameters level({{"LogLevel", std::to_string(m_savedLevel)}});
		CMonitorIndex::init(nullptr, &level);
	}

	CTempDir m_dir;
	RecordingProbeLogger m_events;
	int m_savedLevel = 0;
};

TEST_F(ConfigTest, ReadsEveryNamedLineInFileOrder)
{
	// Every line with a name becomes an item, duplicates included. 'key' without '=' gets an empty
	// value, '=value' makes 'value' the name, and '#comment' and the blank line are skipped. '
	// #x=1', with its leading space, is kept as an item.
	std::string path = m_dir.Write("a.cfg", "a=b=c\n"
						"key\n"
						"key2=\n"
						"a = b\n"
						"=value\n"
						"#comment\n"
						"\n"
						" #x=1\n"
						"crlf=1\r\n"
						"a=again\n");
	CConfig config(path.c_str());
	CapturingLogger logger;
	config.output(&logger, 0);
	// output lists items in file order. The CR of 'crlf=1' is gone, and 'a = b' keeps its spaces,
	// split as name 'a ' and value ' b'.
	EXPECT_EQ(logger.Text(), "\nCConfig\n{"
				 "\n\tCConfigItem:a=b=c"
				 "\n\tCConfigItem:key="
				 "\n\tCConfigItem:key2="
				 "\n\tCConfigItem:a = b"
				 "\n\tCConfigItem:value="
				 "\n\tCConfigItem: #x=1"
				 "\n\tCConfigItem:crlf=1"
				 "\n\tCConfigItem:a=again"
				 "\n}");
	EXPECT_EQ(config.getItemCount(), 8);
	// Without a position, getConfig returns the first match, so 'a' gives b=c and not 'again'. A
	// missing name gives an empty string rather than null.
	EXPECT_STREQ(config.getConfig("a"), "b=c");
	EXPECT_STREQ(config.getConfig("a "), " b");
	EXPECT_STREQ(config.getConfig("crlf"), "1");
	EXPECT_STREQ(config.getConfig("missing"), "");
	EXPECT_TRUE(m_events.records.empty());
}

TEST_F(ConfigTest, PositionWalksThroughRepeatedNames)
{
	std::string path = m_dir.Write("r.cfg", "A=1\nB=2\nA=3\n");
	CConfig config(path.c_str());
	// Through CParameterMap, position works as a cursor. With three items: from 0, A is found at
	// index 0 and position becomes 1; from 1, the next A at index 2 leaves 3. A failed search
	// leaves one more than the start when it begins at or past the end: 4 from 3, then 5 from 4.
	CParameterMap *map = &config;
	int position = 0;
	EXPECT_STREQ(map->getConfig("A", &position), "1");
	EXPECT_EQ(position, 1);
	EXPECT_STREQ(map->getConfig("A", &position), "3");
	EXPECT_EQ(position, 3);
	EXPECT_STREQ(map->getConfig("A", &position), "");
	EXPECT_EQ(position, 4);
	EXPECT_STREQ(map->getConfig("A", &position), "");
	EXPECT_EQ(position, 5);

	position = 1;
	EXPECT_STREQ(map->getConfig("C", &position), "");
	EXPECT_EQ(position, 4) << "one more than the item count";
	// A failed search from 1 also leaves 4. A negative start searches from the beginning: -3 finds
	// B at index 1 and leaves 2.
	position = -3;
	EXPECT_STREQ(map->getConfig("B", &position), "2");
	EXPECT_EQ(position, 2);
}

TEST_F(ConfigTest, LineWithoutANameIsReportedAndSkipped)
{
	std::string path = m_dir.Write("e.cfg", "a=1\n===\nb=2\n");
	CConfig config(path.c_str());
	// The '===' line has no name, so only a and b become items, and a single event names the file.
	EXPECT_EQ(config.getItemCount(), 2);
	EXPECT_STREQ(config.getConfig("b"), "2");
	EXPECT_EQ(m_events.Take(),
		  std::vector<ProbeRecord>({Rec("event", ("EnvError 2 error in config file " + path).c_str())}));
}

TEST_F(ConfigTest, MissingFileIsReportedAndGivesAnEmptyConfiguration)
{
	std::string path = m_dir.Path() + "/missing.cfg";
	// A missing file gives an empty configuration and an event instead of an abort.
	CConfig config(path.c_str());
	EXPECT_EQ(config.getItemCount(), 0);
	EXPECT_STREQ(config.getConfig("a"), "");
	EXPECT_EQ(m_events.Take(), std::vector<ProbeRecord>({Rec(
					   "event", ("EnvError 2 can not open config file " + path).c_str())}));
}

TEST_F(ConfigTest, LinesLongerThan99CharactersAreReadInPieces)
{
	// 'long=' plus 94 x is 99 characters, so the read splits there and 'tail=1' becomes a second
	// item, for two in all.
	std::string path = m_dir.Write("l.cfg", "long=" + std::string(94, 'x') + "tail=1\n");
	CConfig config(path.c_str());
	EXPECT_EQ(config.getItemCount(), 2);
	EXPECT_EQ(std::string(config.getConfig("long")), std::string(94, 'x'));
	EXPECT_STREQ(config.getConfig("tail"), "1");
}

TEST_F(ConfigTest, TextsOutliveTheConfiguration)
{
	std::string path = m_dir.Write("k.cfg", "host=front1\n");
	CConfig *config = new CConfig(path.c_str());
	const char *value = config->getConfig("host");
	// The returned text is still readable after the delete, and deleting leaves currentConfig
	// null.
	delete config;
	EXPECT_STREQ(value, "front1");
	EXPECT_EQ(currentConfig, nullptr);
}

TEST(ConfigItem, CopiesItsTextsAndDescribesItself)
{
	char name[] = "user";
	// The constructor copies the name, so the later change to the source does not show, and a null
	// value reads as empty. setValue keeps the caller's pointer instead.
	CConfigItem item(name, nullptr);
	name[0] = 'X';
	EXPECT_STREQ(item.getName(), "user");
	EXPECT_STREQ(item.getValue(), "");
	char value[] = "v";
	item.setValue(value);
	EXPECT_EQ(item.getValue(), value) << "set stores the pointer";
	CapturingLogger logger;
	item.output(&logger, 1);
	EXPECT_EQ(logger.Text(), "\n\tCConfigItem:user=v");
	EXPECT_TRUE(item.isA("CConfigItem"));
	EXPECT_TRUE(item.isA("CBaseObject"));
	EXPECT_STREQ(item.getType(), "CConfigItem");
}

TEST(StringPool, TenThousandBytesFitTheFirstBlockAndTheNextAllocationTakesANewOne)
{
	// Pools never free their blocks, so this one stays reachable for the leak checker.
	static CMemory &pool = *new CMemory(10240);
	// Ten 1000-byte requests pack back to back in a 10240-byte block. The eleventh would end at
	// 11000, so it starts a new block, and output then shows offset 1000.
	char *previous = pool.alloc(1000);
	for (int i = 1; i < 10; i++) {
		char *next = pool.alloc(1000);
		EXPECT_EQ(next, previous + 1000) << "allocation " << i;
		previous = next;
	}
	char *eleventh = pool.alloc(1000);
	EXPECT_NE(eleventh, previous + 1000);
	memset(eleventh, 'e', 1000);
	CapturingLogger logger;
	pool.output(&logger, 0);
	EXPECT_EQ(logger.Text(), "\nCMemory:block_size=10240,offset=1000");

	// A request equal to the block size is accepted. dup with a length copies only that many
	// bytes.
	char *whole = pool.alloc(10240);
	memset(whole, 'w', 10240);
	EXPECT_STREQ(pool.dup("text"), "text");
	char *bytes = pool.dup("abc", 2);
	EXPECT_EQ(std::string(bytes, 2), "ab");
	EXPECT_TRUE(pool.isA("CMemory"));
	EXPECT_STREQ(pool.getType(), "CMemory");
}

TEST(StringPool, AllocationOverTheBlockSizeIsADesignError)
{
	// Both one byte over the block size and a negative length abort with the same DesignError, so
	// each runs in a child.
	for (int length : {10241, -1}) {
		ChildResult r = RunInChild([length] { stringMemory.alloc(length); });
		EXPECT_EQ(Report(r.out), "DesignError:too large single memory alloc in line 50 of file "
				 "src/datastruct/Memory.cpp\n")
			<< length;
		EXPECT_FALSE(r.exited);
		EXPECT_EQ(r.status, SIGABRT);
	}
}

} // namespace
