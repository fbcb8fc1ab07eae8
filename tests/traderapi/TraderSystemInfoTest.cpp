// Terminal information around the login: the app mode taken from the authentication answer,
// the codes and printed lines of RegisterUserSystemInfo and SubmitUserSystemInfo, and what
// each mode sends before the login, seen on the recording internal object.
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "TraderFacadeFixture.h"
#include "support/StdoutCapture.h"

namespace {

using CTraderSystemInfo = CTraderFacadeTest;

// Picks which of the two calls a row runs; REGISTER rows never reach the internal object, SUBMIT
// rows may.
enum TOperation { REGISTER, SUBMIT };

// One row: the mode the session is authenticated in, the header status and length the record is
// built with, the app id written over it, the recording object's answer, and the return code and
// exact stdout text expected.
struct TCodeCase
{
	const char *what;
	TOperation operation;
	char mode;             // app type of the authentication answer; '4' for none
	char status;           // collection status in the header
	int length;            // ClientSystemInfoLen
	const char *appId;     // ClientAppID
	int internalResult;    // what the internal SubmitUserSystemInfo answers
	int expected;
	const char *printed;
};

// Read together, the rows fix the checks: a length under 16 gives -1 with a printed line; a status
// outside '0'..'3' gives -6 even ahead of the mode check (mode '4' with status '/' gives -6, not
// -3); a wrong mode gives -3 or -4; a register with '@' in the app id or a length over 272 gives
// -5. A submit with '@' is handed on and returns the internal answer.
const TCodeCase CODE_CASES[] = {
	{"register too short", REGISTER, '2', '0', 15, "app", 0, -1, "Bad format user system info\n"},
	{"submit too short", SUBMIT, '3', '0', 15, "app", 0, -1, "Bad format user system info\n"},
	{"register outside mode 2", REGISTER, '4', '0', 264, "app", 0, -3, "RegisterUserSystemInfo not permitted\n"},
	{"register in mode 3", REGISTER, '3', '0', 264, "app", 0, -3, "RegisterUserSystemInfo not permitted\n"},
	{"submit outside mode 3", SUBMIT, '4', '0', 264, "app", 0, -4, "SubmitUserSystemInfo not permitted\n"},
	{"submit in mode 2", SUBMIT, '2', '0', 264, "app", 0, -4, "SubmitUserSystemInfo not permitted\n"},
	{"register with @ in the app id", REGISTER, '2', '0', 264, "app@x", 0, -5, ""},
	{"register longer than 272", REGISTER, '2', '0', 273, "app", 0, -5, ""},
	{"submit refused by the internal check", SUBMIT, '3', '0', 264, "app@x", -5, -5, ""},
	{"submit without session", SUBMIT, '3', '0', 264, "app", -1, -1, ""},
	{"register with a bad status", REGISTER, '2', 'x', 264, "app", 0, -6, ""},
	{"submit with a bad status", SUBMIT, '3', '4', 264, "app", 0, -6, ""},
	{"bad status comes before the mode", REGISTER, '4', '/', 264, "app", 0, -6, ""},
	{"register in mode 2", REGISTER, '2', '3', 264, "app", 0, 0, ""},
	{"submit in mode 3", SUBMIT, '3', '1', 264, "app", 0, 0, ""},
};

TEST_F(CTraderSystemInfo, CodesAndPrintedLinesOfBothOperations)
{
	for (const TCodeCase &c : CODE_CASES)
	{
		SCOPED_TRACE(c.what);
		// Init brings the app mode back to '4', so each row starts unauthenticated and a mode '4'
		// row simply skips Authenticate.
		m_api->Init();
		if (c.mode != '4')
			Authenticate(c.mode);
		COrvexFtdcUserSystemInfoField record = SystemInfo(c.status, c.length);
		strcpy(record.ClientAppID, c.appId);
		// Dropping earlier calls leaves Slots holding only what this row's operation sends.
		m_userApi.Clear();
		m_userApi.SetResult(c.internalResult);
		CStdoutCapture capture;
		int result = c.operation == REGISTER ? m_api->RegisterUserSystemInfo(&record) : m_api->SubmitUserSystemInfo(&record);
		EXPECT_EQ(c.printed, capture.Text());
		EXPECT_EQ(c.expected, result);
		// Only a submit in mode 3 with a status from '0' to '3' and at least 16 bytes gets through
		// to slot 16. For example, "submit refused by the internal check" qualifies and its -5
		// comes from SetResult, while "submit with a bad status" stops at -6 with nothing sent.
		bool reachesInternal = c.operation == SUBMIT && c.mode == '3' && c.status >= '0' && c.status <= '3' && c.length >= 16;
		EXPECT_EQ(reachesInternal ? std::vector<int>{16} : std::vector<int>{}, m_userApi.Slots());
		// The header is deciphered in the caller's record whenever it is long enough, even
		// when the operation then refuses it.
		if (c.length >= 16)
		{
			// Plain() is the deciphered form of the header SystemInfo builds, so a match shows the
			// 16 bytes were rewritten in place.
			EXPECT_EQ(0, memcmp(Plain(), record.ClientSystemInfo, 16));
		}
	}
}

// With 15 bytes nothing is deciphered: the call returns -1 and every byte of the record, compared
// against a copy, stays as it was.
TEST_F(CTraderSystemInfo, TooShortRecordIsLeftAlone)
{
	Authenticate('2');
	COrvexFtdcUserSystemInfoField record = SystemInfo('0', 15);
	COrvexFtdcUserSystemInfoField before = record;
	CStdoutCapture capture;
	EXPECT_EQ(-1, m_api->RegisterUserSystemInfo(&record));
	EXPECT_EQ(0, memcmp(&before, &record, sizeof(record)));
}

TEST_F(CTraderSystemInfo, UndecipherableHeaderGivesMinus2)
{
	Authenticate('2');
	COrvexFtdcUserSystemInfoField record = SystemInfo('0');
	COrvexFtdcUserSystemInfoField before = record;
	// With the key file variable pointing at a path that does not exist, the header cannot be
	// deciphered: the call gives -2 and the "not collected" line, and the record is untouched.
	setenv("ORVEX_COLLECT_AES_KEY_FILE", "/nonexistent/orvex-collect-key", 1);
	CStdoutCapture capture;
	int result = m_api->RegisterUserSystemInfo(&record);
	std::string printed = capture.Text();
	// Removed right after the call so later tests do not inherit the missing key path.
	unsetenv("ORVEX_COLLECT_AES_KEY_FILE");
	EXPECT_EQ(-2, result);
	EXPECT_EQ("User system info is not collected by VXR\n", printed);
	EXPECT_EQ(0, memcmp(&before, &record, sizeof(record)));
}

TEST_F(CTraderSystemInfo, PassingTheSameRecordAgainDecipheresItsHeaderAgain)
{
	Authenticate('2');
	COrvexFtdcUserSystemInfoField record = SystemInfo('2');
	EXPECT_EQ(0, m_api->RegisterUserSystemInfo(&record));
	// Its header is now plain text; deciphering it again gives other bytes.
	int again = m_api->RegisterUserSystemInfo(&record);
	EXPECT_NE(0, memcmp(Plain(), record.ClientSystemInfo, 16));
	// Byte 1 is the status position the checks read, so whether the second call passes (0) or
	// stops at -6 depends on where the rescrambled bytes land.
	bool statusIsValid = record.ClientSystemInfo[1] >= '0' && record.ClientSystemInfo[1] <= '3';
	EXPECT_EQ(statusIsValid ? 0 : -6, again);
}

// The mode starts at '4' and takes the AppType of an accepted authentication answer. Init or a
// front disconnection puts it back to '4'. A refused answer, or one lacking either the record or
// the response information, leaves it as it was.
TEST_F(CTraderSystemInfo, AppModeFollowsInitDisconnectionsAndSuccessfulAuthentication)
{
	EXPECT_EQ('4', m_facade->AppMode());  // before Init too
	Authenticate('2');
	EXPECT_EQ('2', m_facade->AppMode());
	m_api->Init();
	EXPECT_EQ('4', m_facade->AppMode());

	Authenticate('1');
	Authenticate('3', 11);  // refused: the mode stays
	EXPECT_EQ('1', m_facade->AppMode());
	COrvexFtdcRspAuthenticateField answer = {};
	answer.AppType = '3';
	Internal()->OnRspAuthenticate(&answer, nullptr, 2, true);  // no response information
	EXPECT_EQ('1', m_facade->AppMode());
	// Zeroed response information alone is not enough either; with a null record the mode is kept.
	COrvexFtdcRspInfoField ok = {};
	Internal()->OnRspAuthenticate(nullptr, &ok, 3, true);  // no record
	EXPECT_EQ('1', m_facade->AppMode());

	// With no callback object the steps still run.
	m_api->RegisterSpi(nullptr);
	// The reason value passed is arbitrary here; the disconnection alone returns the mode to '4'.
	Internal()->OnFrontDisconnected(0x1001);
	EXPECT_EQ('4', m_facade->AppMode());
	// An AppType outside '1'..'4' is stored as it came, which the last test of this file relies
	// on.
	Authenticate('9');
	EXPECT_EQ('9', m_facade->AppMode());
}

TEST_F(CTraderSystemInfo, AuthenticationAnswerReachesTheProgramAfterTheStep)
{
	COrvexFtdcRspAuthenticateField answer = {};
	answer.AppType = '2';
	Internal()->OnRspAuthenticate(&answer, nullptr, 5, false);
	ASSERT_EQ(1u, m_spi.Calls().size());
	// The callback sees the caller's own answer pointer, a null information pointer, request id 5
	// and the false last flag, each cast to an integer by the recording spi.
	EXPECT_EQ((std::vector<intptr_t>{reinterpret_cast<intptr_t>(&answer), 0, 5, 0}), m_spi.Calls()[0].args);
}

// Login request whose broker and user ids must reappear in any record sent ahead of it.
COrvexFtdcReqUserLoginField Login()
{
	COrvexFtdcReqUserLoginField login = {};
	strcpy(login.BrokerID, "1001");
	strcpy(login.UserID, "trader01");
	return login;
}

TEST_F(CTraderSystemInfo, Mode2WithoutRegistrationLogsInAlone)
{
	Authenticate('2');
	COrvexFtdcReqUserLoginField login = Login();
	// The login's own result, -1 here, is returned as is; the request goes out with the caller's
	// pointer and request id 7, with no slot 16 call in front.
	m_userApi.SetResult(-1);
	EXPECT_EQ(-1, m_api->ReqUserLogin(&login, 7));
	EXPECT_EQ(std::vector<int>{18}, m_userApi.Slots());
	EXPECT_EQ((std::vector<intptr_t>{reinterpret_cast<intptr_t>(&login), 7}), m_userApi.Calls()[0].args);
}

TEST_F(CTraderSystemInfo, Mode2SubmitsTheRegisteredRecordBeforeEachLoginAcrossDisconnections)
{
	Authenticate('2');
	COrvexFtdcUserSystemInfoField record = SystemInfo('1');
	ASSERT_EQ(0, m_api->RegisterUserSystemInfo(&record));
	COrvexFtdcUserSystemInfoField refused = SystemInfo('1');
	strcpy(refused.UserID, "a@b");
	// An '@' in UserID is refused like one in the app id, and the refusal leaves the first
	// registered record in place.
	EXPECT_EQ(-5, m_api->RegisterUserSystemInfo(&refused));  // keeps the earlier one

	COrvexFtdcReqUserLoginField login = Login();
	m_userApi.Clear();
	EXPECT_EQ(0, m_api->ReqUserLogin(&login, 7));
	ASSERT_EQ((std::vector<int>{16, 18}), m_userApi.Slots());
	const COrvexFtdcUserSystemInfoField *sent =
		reinterpret_cast<const COrvexFtdcUserSystemInfoField *>(m_userApi.Calls()[0].args[0]);
	// The record sent is a separate copy that takes BrokerID and UserID from the login while
	// keeping the registered header bytes and app id.
	EXPECT_NE(&record, sent);
	EXPECT_STREQ("1001", sent->BrokerID);
	EXPECT_STREQ("trader01", sent->UserID);
	EXPECT_EQ(0, memcmp(Plain(), sent->ClientSystemInfo, 16));
	EXPECT_EQ(0, memcmp(record.ClientSystemInfo, sent->ClientSystemInfo, sizeof(record.ClientSystemInfo)));
	EXPECT_STREQ("client_app_1.0", sent->ClientAppID);

	// A new session logs in alone until it is authenticated as an intermediary again.
	Internal()->OnFrontDisconnected(0x2001);
	m_userApi.Clear();
	// After the disconnection the mode is '4', so the stored record is held back but not dropped;
	// re-authenticating in mode 2 sends it again without a new registration.
	m_api->ReqUserLogin(&login, 8);
	EXPECT_EQ(std::vector<int>{18}, m_userApi.Slots());
	Authenticate('2');
	m_userApi.Clear();
	m_api->ReqUserLogin(&login, 9);
	EXPECT_EQ((std::vector<int>{16, 18}), m_userApi.Slots());
}

// In mode 1 the library builds its own record at each login: at least 8 bytes, a valid status at
// byte 1, an empty app id, and slot 16 before slot 18 each time.
TEST_F(CTraderSystemInfo, Mode1CollectsAndSubmitsAFreshRecordBeforeEachLogin)
{
	Authenticate('1');
	COrvexFtdcReqUserLoginField login = Login();
	EXPECT_EQ(0, m_api->ReqUserLogin(&login, 7));
	ASSERT_EQ((std::vector<int>{16, 18}), m_userApi.Slots());
	const COrvexFtdcUserSystemInfoField *sent =
		reinterpret_cast<const COrvexFtdcUserSystemInfoField *>(m_userApi.Calls()[0].args[0]);
	EXPECT_STREQ("1001", sent->BrokerID);
	EXPECT_STREQ("trader01", sent->UserID);
	EXPECT_GE(sent->ClientSystemInfoLen, 8);
	EXPECT_TRUE(sent->ClientSystemInfo[1] >= '0' && sent->ClientSystemInfo[1] <= '3');
	EXPECT_EQ('\0', sent->ClientAppID[0]);

	m_api->ReqUserLogin(&login, 8);
	EXPECT_EQ((std::vector<int>{16, 18, 16, 18}), m_userApi.Slots());

	// The code logins carry no terminal information.
	m_userApi.Clear();
	COrvexFtdcReqUserLoginWithCaptchaField captcha = {};
	m_api->ReqUserLoginWithCaptcha(&captcha, 9);
	// ReqUserLoginWithCaptcha goes straight to slot 30 with no slot 16 call, even in mode 1.
	EXPECT_EQ(std::vector<int>{30}, m_userApi.Slots());
}

TEST_F(CTraderSystemInfo, Mode3AndUnknownModesAddNothingToTheLogin)
{
	for (char mode : {'3', '4', '9'})
	{
		SCOPED_TRACE(mode);
		// No Init between rounds: each authentication simply replaces the previous mode.
		Authenticate(mode);
		COrvexFtdcReqUserLoginField login = Login();
		m_userApi.Clear();
		m_api->ReqUserLogin(&login, 7);
		EXPECT_EQ(std::vector<int>{18}, m_userApi.Slots());
	}
}

}  // namespace
