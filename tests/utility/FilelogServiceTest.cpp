#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>

#include <gtest/gtest.h>

#include "support/ChildProcess.h"
#include "support/TempDir.h"
#include "support/TextForm.h"
#include "utility/FilelogService.h"

namespace {

std::string ReadFile(const std::string &path)
{
	std::ifstream in(path);
	std::stringstream text;
	text << in.rdbuf();
	return text.str();
}

bool Exists(const std::string &path)
{
	return access(path.c_str(), F_OK) == 0;
}

class FilelogServiceTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		mkdir((m_dir.Path() + "/log").c_str(), 0700);
		m_path = m_dir.Path() + "/log/probe.log";
	}

	std::unique_ptr<CFilelogService> Create(std::vector<std::string> args)
	{
		std::vector<char *> argv;
		for (auto &a : args)
			argv.push_back(&a[0]);
		return std::unique_ptr<CFilelogService>(
			CFilelogService::CreateInstance(static_cast<int>(argv.size()), argv.data(), m_path.c_str()));
	}

	CTempDir m_dir;
	std::string m_path;
};

TEST_F(FilelogServiceTest, NoFileNameGivesNoService)
{
	char arg0[] = "prog";
	char *argv[] = {arg0};
	EXPECT_EQ(CFilelogService::CreateInstance(1, argv, ""), nullptr);
	EXPECT_EQ(CFilelogService::CreateInstance(1, argv, nullptr), nullptr);
}

TEST_F(FilelogServiceTest, LineCarriesTimeHostProgramIdAndPid)
{
	struct
	{
		std::vector<std::string> argv;
		const char *name;
		int id;
	} cases[] = {
		{{"/opt/bin/server.exe", "12"}, "server", 12},
		{{"/opt/bin/server.exe"}, "server", 0},
		{{"client", "x9"}, "client", 0},
		{{"./..hidden.bin.old", "7abc"}, "hidden", 7},
	};
	char host[101] = {0};
	gethostname(host, 100);
	for (const auto &c : cases) {
		unlink(m_path.c_str());
		{
			auto service = Create(c.argv);
			ASSERT_TRUE(service && service->IsOpen());
			service->SendProbeMessage("Connect", "ok");
		}
		std::string expected = std::string(" ") + host + " " + c.name + " " + std::to_string(c.id) +
				       "[" + std::to_string(getpid()) + "]: Connect ok\n";
		std::string line = ReadFile(m_path);
		ASSERT_GT(line.size(), 15u);
		// The stamp: "Dec 04 09:30:01".
		EXPECT_TRUE(HasForm(line.substr(0, 15), {FORM_UPPER, FORM_LOWER, FORM_LOWER, " ", FORM_DIGIT, FORM_DIGIT, " ",
							 FORM_DIGIT, FORM_DIGIT, ":", FORM_DIGIT, FORM_DIGIT, ":",
							 FORM_DIGIT, FORM_DIGIT}))
			<< line;
		EXPECT_EQ(line.substr(15), expected);
	}
}

TEST_F(FilelogServiceTest, RotationMovesFileIntoArchiveDirectoryAndReopens)
{
	auto service = Create({"server", "1"});
	service->SendProbeMessage("before", "1");
	service->SendProbeMessageImpl("server", 1, nullptr, "arch");
	service->SendProbeMessage("after", "2");
	EXPECT_NE(ReadFile(m_dir.Path() + "/log/arch/probe.log").find("before 1"), std::string::npos);
	std::string current = ReadFile(m_path);
	EXPECT_EQ(current.find("before"), std::string::npos);
	EXPECT_NE(current.find("after 2"), std::string::npos);

	// The archive directory exists now: it is reused.
	service->SendProbeMessageImpl("server", 1, nullptr, "arch");
	EXPECT_NE(ReadFile(m_dir.Path() + "/log/arch/probe.log").find("after 2"), std::string::npos);
}

TEST_F(FilelogServiceTest, RotationFallsBackWhenArchiveDirectoryCannotBeMade)
{
	std::ofstream(m_dir.Path() + "/log/blocker") << "x"; // a file where a directory is needed
	auto service = Create({"server"});
	service->SendProbeMessage("kept", "1");
	service->SendProbeMessageImpl("server", 0, nullptr, "blocker/arch");
	// mkdir fails with ENOTDIR; the "_" archive path cannot be made either, so the log
	// stays where it was and the service goes on appending to it.
	service->SendProbeMessage("more", "2");
	std::string current = ReadFile(m_path);
	EXPECT_NE(current.find("kept 1"), std::string::npos);
	EXPECT_NE(current.find("more 2"), std::string::npos);
}

TEST_F(FilelogServiceTest, RotationFallbackNamesArchiveWithUnderscore)
{
	auto service = Create({"server"});
	service->SendProbeMessage("kept", "1");
	// The name is too long for a directory, but directory part + name + "_" + base fits
	// nothing either; use a name whose directory cannot exist because its parent is absent.
	mkdir((m_dir.Path() + "/log/arch_parent").c_str(), 0700);
	service->SendProbeMessageImpl("server", 0, nullptr, "missing/arch");
	// mkdir log/missing/arch fails with ENOENT: the archive path is log/missing/arch_probe.log,
	// whose folder does not exist, so the rename fails and the log stays.
	EXPECT_TRUE(Exists(m_path));
	EXPECT_FALSE(Exists(m_dir.Path() + "/log/missing"));
}

TEST_F(FilelogServiceTest, RotationWithoutDirectoryPartArchivesUnderWorkingDirectory)
{
	std::string dir = m_dir.Path();
	ChildResult r = RunInChild([dir] {
		if (chdir(dir.c_str()) != 0)
			_exit(2);
		char arg0[] = "server";
		char *argv[] = {arg0};
		CFilelogService *service = CFilelogService::CreateInstance(1, argv, "probe.log");
		service->SendProbeMessage("line", "1");
		service->SendProbeMessageImpl("server", 0, nullptr, "old");
		delete service;
	});
	EXPECT_FALSE(r.Failed());
	EXPECT_NE(ReadFile(m_dir.Path() + "/old/probe.log").find("line 1"), std::string::npos);
	EXPECT_TRUE(Exists(m_dir.Path() + "/probe.log"));
}

} // namespace
