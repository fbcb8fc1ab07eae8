// The demo front as a user runs it: orvex_frontd started as a process of its own, a user API
// object logged in to it. Every request of the operation table gets its answer with its
// request id, so no query is left waiting; a subscription brings the instruments back and
// the ticks of each; the other subscriptions get their records back.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/wait.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvexFtdcUserApi.h"
#include "support/OperationRows.h"
#include "support/RecordedCalls.h"
#include "support/TempDir.h"
#include "support/UserApiUnderTest.h"
#include "support/WaitFor.h"
#include "support/recorders/RecordingUserSpi.h"

extern char **environ;

namespace {

// orvex_frontd running as a child process, writing its location into the folder given.
class CDemoFrontProcess
{
public:
	explicit CDemoFrontProcess(const std::string &folder) : m_locationFile(folder + "location")
	{
		std::string program = ORVEX_FRONTD;
		std::string log = folder + "front.log";
		char *argv[] = {&program[0], &m_locationFile[0], nullptr};
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
		if (posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ) != 0)
			m_pid = -1;
		posix_spawn_file_actions_destroy(&actions);
	}
	~CDemoFrontProcess() { Stop(); }
	CDemoFrontProcess(const CDemoFrontProcess &) = delete;
	CDemoFrontProcess &operator=(const CDemoFrontProcess &) = delete;

	// The location the front wrote, or "" when it wrote none in time.
	std::string Location() const
	{
		std::string text;
		WaitFor([&] {
			text = ReadFileBytes(m_locationFile);
			return !text.empty() && text.back() == '\n';
		});
		return text.empty() ? text : text.substr(0, text.size() - 1);
	}

	// Ends the front as a user does (SIGTERM); true when it exits 0.
	bool Stop()
	{
		if (m_pid <= 0)
			return false;
		kill(m_pid, SIGTERM);
		int status = 0;
		pid_t ended = waitpid(m_pid, &status, 0);
		m_pid = -1;
		return ended > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
	}

private:
	std::string m_locationFile;
	pid_t m_pid = -1;
};

std::string InstrumentOf(const TUserSpiCall &call)
{
	COrvexFtdcSpecificInstrumentField record = {};
	memcpy(&record, call.record.data(), std::min(sizeof(record), call.record.size()));
	return record.InstrumentID;
}

std::string TickInstrumentOf(const TUserSpiCall &call)
{
	COrvexFtdcDepthMarketDataField tick = {};
	memcpy(&tick, call.record.data(), std::min(sizeof(tick), call.record.size()));
	return tick.InstrumentID;
}

class DemoFrontTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string location = m_front.Location();
		ASSERT_FALSE(location.empty()) << "the demo front wrote no location";
		// The order's returns come on the private flow.
		m_api.reset(new CUserApiUnderTest(m_dir.Prefix() + "api-", location, &m_spi, [](COrvexFtdcUserApi *api) {
			api->SubscribePrivateTopic(ORVEX_RESUME_FROM_RECEIVED);
		}));
		ASSERT_TRUE(WaitFor([&] { return Count("OnFrontConnected") == 1; }));
		COrvexFtdcReqUserLoginField login = LoginRecord("secret");
		ASSERT_EQ((*m_api)->ReqUserLogin(&login, 1), 0);
		ASSERT_TRUE(WaitFor([&] { return Count("OnRspUserLogin") == 1; }));
	}

	void TearDown() override
	{
		m_api.reset();
		EXPECT_TRUE(m_front.Stop()) << "the demo front did not exit 0 at SIGTERM";
	}

	size_t Count(const std::string &name) const
	{
		size_t count = 0;
		for (const TUserSpiCall &call : m_spi.Calls())
			count += call.name == name;
		return count;
	}

	// The calls recorded from the index on that satisfy the condition.
	std::vector<TUserSpiCall> CallsFrom(size_t from, const std::function<bool(const TUserSpiCall &)> &wanted) const
	{
		std::vector<TUserSpiCall> calls = m_spi.Calls();
		std::vector<TUserSpiCall> found;
		for (size_t i = from; i < calls.size(); ++i)
			if (wanted(calls[i]))
				found.push_back(calls[i]);
		return found;
	}

	// The row's request with zero records; a query refused for this second's rate goes
	// again. The first other result.
	int Send(const TOperationRow &row, int requestId)
	{
		int result = -3;
		WaitFor([&] {
			result = row.call(m_api->Get(), std::string(), requestId);
			return result != -3;
		});
		return result;
	}

	CTempDir m_dir;
	CDemoFrontProcess m_front{m_dir.Prefix()};
	CRecordingUserSpi m_spi;
	std::unique_ptr<CUserApiUnderTest> m_api;
};

TEST_F(DemoFrontTest, AnswersEveryRequestOfTheOperationTable)
{
	// The front answers these two as an exchange does: with the order's return.
	const std::set<std::string> answeredByOrderReturn = {"ReqOrderInsert", "ReqOrderAction"};
	int requestId = 100;
	for (const TOperationRow &row : OperationRows()) {
		if (!row.answered)
			continue;
		++requestId;
		size_t from = m_spi.CallCount();
		// A query left unanswered before would hold this one at -2.
		ASSERT_EQ(Send(row, requestId), 0) << row.name;
		bool byReturn = answeredByOrderReturn.count(row.name) != 0;
		auto answer = [&](const TUserSpiCall &call) {
			if (byReturn)
				return call.name == "OnRtnOrder";
			return call.name == row.callback && call.requestId == requestId && call.isLast;
		};
		ASSERT_TRUE(WaitFor([&] { return !CallsFrom(from, answer).empty(); }))
			<< row.name << " got no " << (byReturn ? "OnRtnOrder" : row.callback);
	}
}

TEST_F(DemoFrontTest, SendsTicksForEverySubscribedInstrument)
{
	const std::vector<std::string> instruments = {"rb2605", "cu2606", "au2612"};
	std::vector<char *> ids;
	for (const std::string &instrument : instruments)
		ids.push_back(const_cast<char *>(instrument.c_str()));
	size_t from = m_spi.CallCount();
	ASSERT_EQ((*m_api)->SubscribeMarketData(ids.data(), static_cast<int>(ids.size())), 0);

	for (const std::string &instrument : instruments) {
		SCOPED_TRACE(instrument);
		auto subscribed = [&](const TUserSpiCall &call) {
			return call.name == "OnRspSubMarketData" && InstrumentOf(call) == instrument;
		};
		auto tick = [&](const TUserSpiCall &call) {
			return call.name == "OnRtnDepthMarketData" && TickInstrumentOf(call) == instrument;
		};
		EXPECT_TRUE(WaitFor([&] { return CallsFrom(from, subscribed).size() == 1; }));
		EXPECT_TRUE(WaitFor([&] { return CallsFrom(from, tick).size() == 5; }));
	}
	// A subscription carries no request id of the program's: its answer comes with 0.
	std::vector<TUserSpiCall> answers = CallsFrom(from, [](const TUserSpiCall &call) { return call.name == "OnRspSubMarketData"; });
	ASSERT_EQ(answers.size(), instruments.size());
	for (size_t i = 0; i < answers.size(); ++i) {
		EXPECT_EQ(answers[i].requestId, 0);
		EXPECT_EQ(answers[i].isLast, i + 1 == answers.size());
	}
}

TEST_F(DemoFrontTest, AnswersTheOtherSubscriptionsWithTheirRecords)
{
	char instrument[] = "rb2605";
	char *ids[] = {instrument};
	COrvexFtdcExchangeField exchange = {};
	strcpy(exchange.ExchangeID, "DEMO");
	struct TCase
	{
		const char *callback;
		std::function<int(COrvexFtdcUserApi *)> call;
	};
	const std::vector<TCase> cases = {
		{"OnRspUnSubMarketData", [&](COrvexFtdcUserApi *api) { return api->UnSubscribeMarketData(ids, 1); }},
		{"OnRspSubForQuoteRsp", [&](COrvexFtdcUserApi *api) { return api->SubscribeForQuoteRsp(ids, 1); }},
		{"OnRspUnSubForQuoteRsp", [&](COrvexFtdcUserApi *api) { return api->UnSubscribeForQuoteRsp(ids, 1); }},
		{"OnRspSubMarketDataByExchange", [&](COrvexFtdcUserApi *api) { return api->SubscribeMarketDataByExchange(&exchange, 1); }},
		{"OnRspUnSubMarketDataByExchange", [&](COrvexFtdcUserApi *api) { return api->UnSubscribeMarketDataByExchange(&exchange, 1); }},
	};
	for (const TCase &c : cases) {
		SCOPED_TRACE(c.callback);
		size_t from = m_spi.CallCount();
		ASSERT_EQ(c.call(m_api->Get()), 0);
		auto echoed = [&](const TUserSpiCall &call) { return call.name == c.callback && call.hasRecord && call.isLast; };
		EXPECT_TRUE(WaitFor([&] { return CallsFrom(from, echoed).size() == 1; }));
	}
}

}  // namespace
