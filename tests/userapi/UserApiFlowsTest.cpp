// The incoming flows end to end: private packages counted across two lifetimes of the API
// on one flow prefix, counter files of another trading day or of another size, topics
// subscribed from a program thread while the API runs, the dissemination records, and the
// query flow control on a clock the test moves.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "ftddata/FtdData.h"
#include "UserApiHarness.h"
#include "support/ManualClock.h"

namespace {

// One record of the describer's type, all zero but its first bytes.
std::string RecordOf(const CFieldDescribe &describe, const std::string &head = "")
{
	std::string bytes(static_cast<size_t>(describe.m_nStreamSize), '\0');
	bytes.replace(0, head.size(), head);
	return FTDCWire::Record(describe.m_FieldID, bytes);
}

class UserApiFlowsTest : public CUserApiFixture<CHookedSpi>
{
protected:
	std::string File(const char *name) { return ReadFileBytes(m_prefix + name + ".con"); }
	// A prefix of its own for each case of a table.
	void StartCase(size_t index)
	{
		m_prefix = m_dir.Prefix() + "case" + std::to_string(index) + "_";
		m_spi.record.Clear();
	}
	void Login(COrvexFtdcUserApi *api, size_t answers)
	{
		COrvexFtdcReqUserLoginField login = LoginRecord("secret");
		ASSERT_EQ(api->ReqUserLogin(&login, 1), 0);
		ASSERT_TRUE(m_spi.WaitCount("OnRspUserLogin", answers));
	}
	void SendOrders(int connection, uint32_t from, uint32_t to, uint16_t series = 2)
	{
		for (uint32_t n = from; n <= to; n++)
			m_front.SendPackage(connection, 0xF001, RecordOf(CFTDOrderField::m_Describe), series,
			                    n);
	}
	// Lines of what was printed that name the file.
	size_t LinesNaming(const std::string &printed, const char *name)
	{
		std::string path = m_prefix + name + ".con";
		size_t lines = 0;
		for (size_t at = 0; at < printed.size();) {
			size_t end = printed.find('\n', at);
			if (end == std::string::npos)
				end = printed.size();
			if (printed.substr(at, end - at).find(path) != std::string::npos)
				lines++;
			at = end + 1;
		}
		return lines;
	}

	std::string m_prefix = m_dir.Prefix();
};

TEST_F(UserApiFlowsTest, ResumesPrivateFlowFromCounterFileInTheNextLifetime)
{
	auto subscribe = [](COrvexFtdcUserApi *a) { a->SubscribePrivateTopic(ORVEX_RESUME_FROM_RECEIVED); };
	{
		CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi, subscribe);
		ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
		Login(api.Get(), 1);
		SendOrders(0, 1, 52);
		ASSERT_TRUE(m_spi.WaitCount("OnRtnOrder", 52));
	}
	// Day 16076 (0x3ECC), 52 packages (0x34).
	EXPECT_EQ(File("Private"), Hex("3E CC 00 00 00 34"));
	m_spi.record.Clear();
	{
		CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi, subscribe);
		EXPECT_STREQ(api->GetTradingDay(), "20240105");
		ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
		Login(api.Get(), 1);
		std::vector<std::pair<int, int>> resume = {{1, 0}, {2, 52}, {4, 0}};
		EXPECT_EQ(m_talk.Logins().back().resume, resume);
		// A replay of the last counted package, then the rest of the day.
		SendOrders(1, 52, 52);
		SendOrders(1, 53, 60);
		SendSyncMarker(m_front, 1);
		ASSERT_TRUE(m_spi.WaitCount("OnRspError", 1));
		EXPECT_EQ(m_spi.Count("OnRtnOrder"), 8u);
	}
	EXPECT_EQ(File("Private"), Hex("3E CC 00 00 00 3C"));
}

struct TTopicDayCase
{
	const char *topic;
	uint16_t series;
	const char *fileBefore;
	int resume;
	uint32_t firstSent;
	const char *fileAfter;
};

// Phases: 2024-01-04 is day 16075 (0x3ECB), 2024-01-05, the front's trading day, 16076 (0x3ECC).
const TTopicDayCase TOPIC_DAY_CASES[] = {
	{"Private", 2, "3E CB 00 00 00 34", 0, 1, "3E CC 00 00 00 03"},
	{"Public", 3, "3E CB 00 00 00 34", 0, 1, "3E CC 00 00 00 03"},
	// The same day: resumed after the 52 counted (0x37 = 55).
	{"Private", 2, "3E CC 00 00 00 34", 52, 53, "3E CC 00 00 00 37"},
};

// The first run logs in on the new trading day without subscribing the topic; the second
// subscribes it and must not ask the front to skip the new day's first packages.
TEST_F(UserApiFlowsTest, TopicCounterResumesOnlyWithinItsTradingDay)
{
	size_t index = 0;
	for (const TTopicDayCase &c : TOPIC_DAY_CASES) {
		SCOPED_TRACE(std::string(c.topic) + " file " + c.fileBefore);
		StartCase(index++);
		WriteFileBytes(m_prefix + c.topic + ".con", Hex(c.fileBefore));
		{
			CUserApiUnderTest api(m_prefix, m_front.GetLocation(), &m_spi);
			ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
			Login(api.Get(), 1);
		}
		ASSERT_EQ(File("TradingDay"), Hex("3E CC 00 00 00 00"));
		m_spi.record.Clear();
		CUserApiUnderTest api(m_prefix, m_front.GetLocation(), &m_spi, [&c](COrvexFtdcUserApi *a) {
			if (c.series == 2)
				a->SubscribePrivateTopic(ORVEX_RESUME_FROM_RECEIVED);
			else
				a->SubscribePublicTopic(ORVEX_RESUME_FROM_RECEIVED);
		});
		ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
		Login(api.Get(), 1);
		std::vector<std::pair<int, int>> resume = {{1, 0}, {c.series, c.resume}, {4, 0}};
		EXPECT_EQ(m_talk.Logins().back().resume, resume);
		int connection = m_front.GetConnectionCount() - 1;
		SendOrders(connection, c.firstSent, c.firstSent + 2, c.series);
		SendSyncMarker(m_front, connection);
		ASSERT_TRUE(m_spi.WaitCount("OnRspError", 1));
		EXPECT_EQ(m_spi.Count("OnRtnOrder"), 3u);
		api.Release();
		EXPECT_EQ(File(c.topic), Hex(c.fileAfter));
	}
}

struct TBadFileCase
{
	const char *what;
	const char *file; // null: no file before the run
	bool reported;
	int resume;
	const char *fileAfter;
};

// The trading day's phase is 0x3ECC; a repeat of the day is safer than a loss.
const TBadFileCase BAD_FILE_CASES[] = {
	{"missing", nullptr, false, 0, "3E CC 00 00 00 00"},
	{"empty", "", true, 0, "3E CC 00 00 00 00"},
	{"truncated", "3E CC 00 00", true, 0, "3E CC 00 00 00 00"},
	{"longer", "3E CC 00 00 00 34 0A", true, 0, "3E CC 00 00 00 00"},
	// Six bytes of text: a phase no trading day has here, so it starts again like another day's.
	{"garbage", "41 41 41 41 41 41", false, 0, "3E CC 00 00 00 00"},
	{"well formed", "3E CC 00 00 00 34", false, 52, "3E CC 00 00 00 34"},
};

TEST_F(UserApiFlowsTest, CounterFileOfAnotherSizeIsReportedAndCountedFromZero)
{
	size_t index = 0;
	for (const TBadFileCase &c : BAD_FILE_CASES) {
		SCOPED_TRACE(c.what);
		StartCase(index++);
		WriteFileBytes(m_prefix + "TradingDay.con", Hex("3E CC 00 00 00 00"));
		if (c.file != nullptr)
			WriteFileBytes(m_prefix + "Private.con", Hex(c.file));
		// The subscription opens the file before Init: only that is captured, so that
		// the test's own reports still show.
		std::unique_ptr<CUserApiUnderTest> api;
		std::string printed;
		{
			CStdoutCapture out;
			api.reset(new CUserApiUnderTest(
				m_prefix, m_front.GetLocation(), &m_spi, [](COrvexFtdcUserApi *a) {
					a->SubscribePrivateTopic(ORVEX_RESUME_FROM_RECEIVED);
				}));
			printed = out.Text();
		}
		EXPECT_EQ(LinesNaming(printed, "Private"), c.reported ? 1u : 0u);
		ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
		Login(api->Get(), 1);
		std::vector<std::pair<int, int>> resume = {{1, 0}, {2, c.resume}, {4, 0}};
		EXPECT_EQ(m_talk.Logins().back().resume, resume);
		api->Release();
		EXPECT_EQ(File("Private"), Hex(c.fileAfter));
	}
}

struct TLateSubscriptionCase
{
	const char *what;
	bool reconnect;
};

const TLateSubscriptionCase LATE_SUBSCRIPTION_CASES[] = {
	{"the same session", false},
	{"after a reconnect", true},
};

TEST_F(UserApiFlowsTest, SubscriptionFromAProgramThreadTakesEffectAtTheNextLogin)
{
	size_t index = 0;
	for (const TLateSubscriptionCase &c : LATE_SUBSCRIPTION_CASES) {
		SCOPED_TRACE(c.what);
		StartCase(index++);
		CUserApiUnderTest api(m_prefix, m_front.GetLocation(), &m_spi);
		ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
		int connection = m_front.GetConnectionCount() - 1;
		Login(api.Get(), 1);
		EXPECT_EQ(m_talk.Logins().back().resume,
		          (std::vector<std::pair<int, int>>{{1, 0}, {4, 0}}));

		// The API thread looks up the subscriber of every dissemination record meanwhile.
		std::string unknownSeries = CFrontConversation::Dissemination(9, 5);
		std::atomic<bool> subscribed{false};
		std::thread program([&] {
			api->SubscribePrivateTopic(ORVEX_RESUME_FROM_RECEIVED);
			api->SubscribePublicTopic(ORVEX_RESUME_FROM_NOW);
			subscribed = true;
		});
		for (int n = 0; n < 1000 && !subscribed; n++)
			m_front.SendPackage(connection, 0xF102, unknownSeries);
		program.join();
		for (int n = 0; n < 10; n++)
			m_front.SendPackage(connection, 0xF102, unknownSeries);
		SendSyncMarker(m_front, connection);
		ASSERT_TRUE(m_spi.WaitCount("OnRspError", 1));

		if (c.reconnect) {
			m_front.Drop(connection);
			ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 2));
			connection = m_front.GetConnectionCount() - 1;
		}
		Login(api.Get(), 2);
		std::vector<std::pair<int, int>> resume = {{1, 0}, {2, 0}, {3, -1}, {4, 0}};
		EXPECT_EQ(m_talk.Logins().back().resume, resume);
		// Counted in order: the repeat of 3 is dropped.
		SendOrders(connection, 1, 3);
		SendOrders(connection, 3, 3);
		SendSyncMarker(m_front, connection);
		ASSERT_TRUE(m_spi.WaitCount("OnRspError", 2));
		EXPECT_EQ(m_spi.Count("OnRtnOrder"), 3u);
		api.Release();
		EXPECT_EQ(File("Private"), Hex("3E CC 00 00 00 03"));
	}
}

TEST_F(UserApiFlowsTest, DisseminationMovesTheCounterOfItsSeries)
{
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi,
			      [](COrvexFtdcUserApi *a) { a->SubscribePrivateTopic(ORVEX_RESUME_FROM_START); });
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	Login(api.Get(), 1);
	// Series 9 has no subscriber and is passed over.
	m_front.SendPackage(0, 0xF102,
			    CFrontConversation::Dissemination(9, 5) + CFrontConversation::Dissemination(2, 40));
	SendOrders(0, 1, 1);
	SendOrders(0, 41, 41);
	SendSyncMarker(m_front, 0);
	ASSERT_TRUE(m_spi.WaitCount("OnRspError", 1));
	EXPECT_EQ(m_spi.Count("OnRtnOrder"), 1u);
	// Phase of 2024-01-05 (0x3ECC), count 41 (0x29).
	EXPECT_EQ(File("Private"), Hex("3E CC 00 00 00 29"));
}

class UserApiQueryControlTest : public UserApiFlowsTest
{
protected:
	int Query(COrvexFtdcUserApi *api, int requestId)
	{
		COrvexFtdcQryInstrumentField query;
		memset(&query, 0, sizeof(query));
		return api->ReqQryInstrument(&query, requestId);
	}
	// Waits for the query with that request id at the front and answers it in packages.
	void Answer(int requestId, int packages)
	{
		ASSERT_TRUE(m_front.WaitUntil([&] {
			for (const TFrontPackage &p : m_front.Received())
				if (p.header.TransactionId == 0x802E && p.header.RequestId == static_cast<uint32_t>(requestId))
					return true;
			return false;
		}));
		std::vector<std::string> bodies(static_cast<size_t>(packages), RecordOf(CFTDInstrumentField::m_Describe, "IF2401"));
		m_talk.SendChain(m_front.GetConnectionCount() - 1, 4, 0x802F, bodies, static_cast<uint32_t>(requestId));
	}

	// Installed before the API exists, so that its flow control and timers read it.
	CManualClock m_clock{1000000};
	CClockScope m_clockScope{&m_clock};
};

TEST_F(UserApiQueryControlTest, OneQueryOutstandingAndQueryFreqPerSecond)
{
	TLoginScript login;
	login.queryFreq = 3;
	m_talk.SetLogin(login);
	std::atomic<int> fromLastCallback{1};
	std::atomic<COrvexFtdcUserApi *> raw{nullptr};
	m_spi.onRspQryInstrument = [&](bool last) {
		if (last && fromLastCallback.load() == 1)
			fromLastCallback = Query(raw.load(), 3);
	};
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	raw = api.Get();
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	Login(api.Get(), 1);

	EXPECT_EQ(Query(api.Get(), 1), 0);
	EXPECT_EQ(Query(api.Get(), 2), -2);
	// Requests whose names do not begin with ReqQry are not flow-controlled.
	COrvexFtdcQueryMaxOrderVolumeField volume;
	memset(&volume, 0, sizeof(volume));
	EXPECT_EQ(api->ReqQueryMaxOrderVolume(&volume, 9), 0);
	// Three packages: only the last frees the slot, before its callback runs.
	Answer(1, 3);
	ASSERT_TRUE(m_spi.WaitCount("OnRspQryInstrument", 3));
	EXPECT_EQ(fromLastCallback.load(), 0);
	Answer(3, 1);
	ASSERT_TRUE(m_spi.WaitCount("OnRspQryInstrument", 4));
	EXPECT_EQ(Query(api.Get(), 4), 0);
	Answer(4, 1);
	ASSERT_TRUE(m_spi.WaitCount("OnRspQryInstrument", 5));
	// Three admitted in this second.
	EXPECT_EQ(Query(api.Get(), 5), -3);
	m_clock.Advance(1 * 1000);
	EXPECT_EQ(Query(api.Get(), 6), 0);
	// Unanswered for 30 s it still blocks; after that it is taken as lost.
	m_clock.Advance(30 * 1000);
	EXPECT_EQ(Query(api.Get(), 7), -2);
	m_clock.Advance(1 * 1000);
	EXPECT_EQ(Query(api.Get(), 8), 0);
}

TEST_F(UserApiQueryControlTest, NewSessionForgetsTheOutstandingQuery)
{
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	EXPECT_EQ(Query(api.Get(), 1), 0);
	EXPECT_EQ(Query(api.Get(), 2), -2);
	m_front.Drop(0);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontDisconnected", 1));
	// The reconnect runs on a timer of the API thread: let the clock pass it.
	ASSERT_TRUE(WaitFor([&] {
		m_clock.Advance(100);
		return m_spi.Count("OnFrontConnected") >= 2;
	}));
	m_clock.Advance(1 * 1000);
	EXPECT_EQ(Query(api.Get(), 3), 0);
}

TEST_F(UserApiQueryControlTest, SixtyOneSilentSecondsGiveAHeartbeatWarning)
{
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	m_front.Stall(0, true);
	m_clock.Advance(61 * 1000);
	ASSERT_TRUE(m_spi.WaitCount("OnHeartBeatWarning", 1));
	EXPECT_EQ(m_spi.Named("OnHeartBeatWarning")[0].value, 61);
	EXPECT_EQ(m_spi.Count("OnFrontDisconnected"), 0u);
	m_front.Stall(0, false);
}

TEST_F(UserApiQueryControlTest, HundredTwentySilentSecondsEndTheSession)
{
	CStdoutCapture out;
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	m_front.Stall(0, true);
	m_clock.Advance(121 * 1000);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontDisconnected", 1));
	EXPECT_EQ(m_spi.Named("OnFrontDisconnected")[0].value, 0x2001);
}

TEST_F(UserApiQueryControlTest, LoginAnswerSetsTheQueryRateBeforeItsCallback)
{
	TLoginScript login;
	login.queryFreq = 3;
	m_talk.SetLogin(login);
	std::atomic<int> fromLoginCallback{1};
	std::atomic<COrvexFtdcUserApi *> raw{nullptr};
	m_spi.onRspUserLogin = [&](COrvexFtdcRspUserLoginField *) { fromLoginCallback = Query(raw.load(), 2); };
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	raw = api.Get();
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	// One query answered in this second uses up the first rate, 1 per second.
	ASSERT_EQ(Query(api.Get(), 1), 0);
	Answer(1, 1);
	ASSERT_TRUE(m_spi.WaitCount("OnRspQryInstrument", 1));
	Login(api.Get(), 1);
	// Still the same second: only the new rate admits it.
	EXPECT_EQ(fromLoginCallback.load(), 0);
}

} // namespace
