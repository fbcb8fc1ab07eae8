// The monitor as a program wires it: settings from a configuration file, events and
// indexes written by a file log service.
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/UtilityTestSupport.h"
#include "utility/Config.h"
#include "utility/EventMonitor.h"
#include "utility/FilelogService.h"
#include "utility/MonitorIndexKinds.h"

namespace {

// Reads the whole file into a string; a file that cannot be opened yields an empty string.
std::string ReadFile(const std::string &path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

class MonitorProgramTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_savedLevel = CMonitorIndex::getLogLevel();
		m_savedIO = UseNetIOLog;
	}
	void TearDown() override
	{
		CMonitorIndex::setProbeLogger(nullptr);
		// Restores the saved level through init with a one-entry parameter table, the same route
		// the configuration file takes.
		TableParameters level({{"LogLevel", std::to_string(m_savedLevel)}});
		CMonitorIndex::init(nullptr, &level);
		UseNetIOLog = m_savedIO;
	}

	CTempDir m_dir;
	int m_savedLevel = 0;
	bool m_savedIO = true;
};

TEST_F(MonitorProgramTest, SettingsFromAFileAndEventsIntoTheProbeLog)
{
	// The test expects "info" to become level 5 and "no" to clear the global UseNetIOLog.
	std::string configPath = m_dir.Write("monitor.cfg", "LogLevel=info\nUseNetIOLog=no\n");
	CConfig config(configPath.c_str());
	CMonitorIndex::init(nullptr, &config);
	EXPECT_EQ(CMonitorIndex::getLogLevel(), 5);
	EXPECT_FALSE(UseNetIOLog);

	std::string logPath = m_dir.Path() + "/probe.log";
	char program[] = "/opt/bin/server.exe";
	char id[] = "12";
	char *argv[] = {program, id};
	// The program path and the id 12 reappear in each log line as "server 12[pid]", so the
	// directory and the .exe suffix are dropped from the name.
	CFilelogService *service = CFilelogService::CreateInstance(2, argv, logPath.c_str());
	ASSERT_NE(service, nullptr);
	CMonitorIndex::setProbeLogger(service);

	stdEventMonitor.report(5, "Connect", "Session 0x%08x Connected, IP=%s", 0x2a, "10.0.0.1");
	// Level 6 is above the configured level 5, so this event must not reach the log.
	stdEventMonitor.report(6, "Debug", "dropped");
	{
		// The index lives only inside this block, and reportAll writes its name and current value
		// 3 while it exists.
		CIntMonitorIndex sessions("Sessions", 3, 20);
		CMonitorIndex::reportAll();
	}
	std::string expectedTail = " server 12[" + std::to_string(getpid()) + "]: ";
	std::string log = ReadFile(logPath);
	std::istringstream lines(log);
	std::string line;
	std::vector<std::string> bodies;
	// Every line must carry the tag, and the text after it is kept for an exact comparison, so any
	// extra line also fails the test.
	while (std::getline(lines, line)) {
		size_t at = line.find(expectedTail);
		ASSERT_NE(at, std::string::npos) << line;
		bodies.push_back(line.substr(at + expectedTail.size()));
	}
	EXPECT_EQ(bodies, std::vector<std::string>(
				  {"event Connect 5 Session 0x0000002a Connected, IP=10.0.0.1", "Sessions 3"}));

	// A level-7 event is the program's order to archive the log.
	stdEventMonitor.report(7, "", "arch");
	// This event must go into a fresh probe.log, while the copy moved under arch/ keeps the
	// earlier index line.
	stdEventMonitor.report(5, "Connect", "after");
	EXPECT_NE(ReadFile(m_dir.Path() + "/arch/probe.log").find("Sessions 3"), std::string::npos);
	std::string fresh = ReadFile(logPath);
	EXPECT_NE(fresh.find("event Connect 5 after\n"), std::string::npos) << fresh;
	EXPECT_EQ(fresh.find("Sessions"), std::string::npos) << fresh;
	// The logger is cleared before the service is deleted so nothing writes through a dangling
	// pointer.
	CMonitorIndex::setProbeLogger(nullptr);
	delete service;
}

} // namespace
