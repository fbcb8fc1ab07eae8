// Authentication and login end to end, as the front sees them: the challenge answer, the
// login record with its enciphered password and resume points, the trading-day step, the
// password update, the refusals before the handshake has completed, and the trading day read
// while logins change it.
#include <gtest/gtest.h>

#include "UserApiHarness.h"
#include "datastruct/Date.h"
#include "support/StoppingThread.h"

namespace {

class UserApiLoginTest : public CUserApiFixture<CHookedSpi>
{
protected:
	// Reads the whole counter file m_dir.Prefix() + name + ".con", so File("Private") gives the
	// bytes of Private.con for comparison with Hex strings.
	std::string File(const char *name) { return ReadFileBytes(m_dir.Prefix() + name + ".con"); }
	template <class T>
	static T As(const TUserSpiCall &call)
	{
		T record;
		// Zeroing first and copying at most sizeof(record) bytes means a shorter recorded buffer
		// leaves the tail of the record zero and a longer one is cut off rather than overrunning
		// it.
		memset(&record, 0, sizeof(record));
		memcpy(&record, call.record.data(), std::min(sizeof(record), call.record.size()));
		return record;
	}
};

// Longer than sixteen characters so the tests can tell the enciphered head from the plain tail: 39
// - 16 = 23 characters plus the terminator make the 24 plain bytes checked at offset 52.
const char PASSWORD[] = "secret-password-0123456789abcdefghijklm"; // 39 characters

TEST_F(UserApiLoginTest, ChallengeIsAnsweredWithTheFirstSixteenCharactersOfTheCode)
{
	// The code has no terminator in its 17 bytes: only 16 of them are the key.
	m_talk.SetChallenge("a challenge shorter than the work area", "0123456789abcdef", '2');
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	COrvexFtdcReqAuthenticateField auth;
	memset(&auth, 0, sizeof(auth));
	strcpy(auth.BrokerID, "9999");
	strcpy(auth.UserID, "user01");
	strcpy(auth.AppID, "app-id");
	// Copying exactly sizeof(AuthCode) bytes leaves out the literal's terminator, so the trailing
	// X sits where a terminator would; the answer still matches because only the leading sixteen
	// bytes, the same as those given to SetChallenge, are used.
	memcpy(auth.AuthCode, "0123456789abcdefX", sizeof(auth.AuthCode));
	ASSERT_EQ(api->ReqAuthenticate(&auth, 31), 0);
	ASSERT_TRUE(m_spi.WaitCount("OnRspAuthenticate", 1));
	std::vector<TFrontAuthentication> seen = m_talk.Authentications();
	// The front sees two authentication packages: the request itself, with the caller's request id
	// 31, and then the answer to the challenge.
	ASSERT_EQ(seen.size(), 2u);
	EXPECT_EQ(seen[0].requestId, 31u);
	EXPECT_EQ(seen[0].record[204], '4'); // AppType
	EXPECT_TRUE(seen[1].answerMatched);
	// The answer carries the challenge package's request id.
	EXPECT_EQ(seen[1].requestId, 0x5151u);
	std::vector<TUserSpiCall> calls = m_spi.Named("OnRspAuthenticate");
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_TRUE(calls[0].isLast);
	// The AppType reported back is the '2' given to SetChallenge, not the '4' the request carried.
	EXPECT_EQ(As<COrvexFtdcRspAuthenticateField>(calls[0]).AppType, '2');
	EXPECT_EQ(calls[0].rspInfo.ErrorID, 0);
}

TEST_F(UserApiLoginTest, AuthenticationResultGivesOneLastCallbackFromTheFirstRecord)
{
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	// One package with two authentication records and request id 8; only the first record, AppType
	// '1', reaches the SPI, as a single last callback without response info.
	m_front.SendPackage(0, 0x3011,
			    CFrontConversation::AuthenticationInfo("", 1, '1') + CFrontConversation::AuthenticationInfo("", 1, '3'), 0,
			    0, 8);
	// The marker provokes an OnRspError; once it arrives the package sent before it has been
	// handled, so the callback count read next is final.
	SendSyncMarker(m_front, 0);
	ASSERT_TRUE(m_spi.WaitCount("OnRspError", 1));
	std::vector<TUserSpiCall> calls = m_spi.Named("OnRspAuthenticate");
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_TRUE(calls[0].isLast);
	EXPECT_EQ(calls[0].requestId, 8);
	EXPECT_FALSE(calls[0].hasRspInfo);
	EXPECT_EQ(As<COrvexFtdcRspAuthenticateField>(calls[0]).AppType, '1');
}

TEST_F(UserApiLoginTest, LoginCarriesTheEncipheredPasswordAndOneResumePointPerSeries)
{
	// Private counted 52 (0x34) in phase 0; public resumes with new packages only.
	WriteFileBytes(m_dir.Prefix() + "Private.con", Hex("00 00 00 00 00 34"));
	WriteFileBytes(m_dir.Prefix() + "Public.con", Hex("00 00 00 00 00 09"));
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi, [](COrvexFtdcUserApi *a) {
		a->SubscribePrivateTopic(ORVEX_RESUME_FROM_RECEIVED);
		a->SubscribePublicTopic(ORVEX_RESUME_FROM_START);
		// Public is subscribed twice; the later ORVEX_RESUME_FROM_NOW is what the login carries,
		// as -1 for series 3 below.
		a->SubscribePublicTopic(ORVEX_RESUME_FROM_NOW);
	});
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	COrvexFtdcReqUserLoginField login = LoginRecord(PASSWORD);
	COrvexFtdcReqUserLoginField before = login;
	ASSERT_EQ(api->ReqUserLogin(&login, 12), 0);
	// ReqUserLogin enciphers into its own package; the caller's record keeps its plain password
	// byte for byte.
	EXPECT_EQ(memcmp(&login, &before, sizeof(login)), 0);
	ASSERT_TRUE(m_talk.WaitForLogins(1));
	TFrontLogin seen = m_talk.Logins()[0];
	EXPECT_EQ(seen.series, 0);
	EXPECT_EQ(seen.requestId, 12u);
	// Wire offsets of the 228-byte login record.
	EXPECT_EQ(seen.record.substr(0, 9), std::string("19800100", 9));
	// The fake front deciphers the sixteen bytes at offset 36 back to the plain head, while the
	// wire bytes there differ from it.
	EXPECT_EQ(seen.passwordPlain, std::string(PASSWORD, 16));
	EXPECT_NE(seen.record.substr(36, 16), std::string(PASSWORD, 16));
	EXPECT_EQ(seen.record.substr(52, 24), std::string(PASSWORD + 16, 24));
	EXPECT_EQ(seen.record.substr(88, 11), std::string("ORVEX User", 11));
	EXPECT_EQ(seen.record.substr(99, 11), std::string("FTDC 12\0\0\0\0", 11));
	// The session runs over loopback, whose hardware address is all zero.
	EXPECT_EQ(seen.record.substr(110, 21), std::string("00:00:00:00:00:00\0\0\0\0", 21));
	EXPECT_EQ(seen.record.substr(131, 7), std::string("123456", 7));
	EXPECT_EQ(seen.record.substr(172, 16), std::string(16, '\0'));
	EXPECT_EQ(seen.record.substr(224, 4), Hex("00 00 10 92"));
	// One (series, resume point) pair per series: private resumes from its counted 52, public from
	// now as -1, the others at 0.
	std::vector<std::pair<int, int>> resume = {{1, 0}, {2, 52}, {3, -1}, {4, 0}};
	EXPECT_EQ(seen.resume, resume);

	ASSERT_TRUE(m_spi.WaitCount("OnRspUserLogin", 1));
	TUserSpiCall answer = m_spi.Named("OnRspUserLogin")[0];
	EXPECT_TRUE(answer.isLast);
	EXPECT_EQ(answer.requestId, 12);
	// Trading day and session id come from the fake conversation's default login answer.
	EXPECT_STREQ(As<COrvexFtdcRspUserLoginField>(answer).TradingDay, "20240105");
	EXPECT_EQ(As<COrvexFtdcRspUserLoginField>(answer).SessionID, 77);
}

TEST_F(UserApiLoginTest, NewTradingDayRestartsTopicAndDayCountersOnly)
{
	WriteFileBytes(m_dir.Prefix() + "Private.con", Hex("00 00 00 00 00 34"));
	WriteFileBytes(m_dir.Prefix() + "Public.con", Hex("00 00 00 00 00 05"));
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi, [](COrvexFtdcUserApi *a) {
		a->SubscribePrivateTopic(ORVEX_RESUME_FROM_RECEIVED);
		a->SubscribePublicTopic(ORVEX_RESUME_FROM_RECEIVED);
	});
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	EXPECT_STREQ(api->GetTradingDay(), "19800100");
	// A refused login names a new day too: nothing changes.
	TLoginScript refused;
	refused.errorId = 3;
	m_talk.SetLogin(refused);
	COrvexFtdcReqUserLoginField login = LoginRecord(PASSWORD);
	ASSERT_EQ(api->ReqUserLogin(&login, 1), 0);
	ASSERT_TRUE(m_spi.WaitCount("OnRspUserLogin", 1));
	EXPECT_STREQ(api->GetTradingDay(), "19800100");
	// The refused login leaves both the trading day and the private counter file as they were.
	EXPECT_EQ(File("Private"), Hex("00 00 00 00 00 34"));

	m_talk.SetLogin(TLoginScript());
	ASSERT_EQ(api->ReqUserLogin(&login, 2), 0);
	ASSERT_TRUE(m_spi.WaitCount("OnRspUserLogin", 2));
	EXPECT_STREQ(api->GetTradingDay(), "20240105");
	// 2024-01-05 is day 44 * 365 + 11 leap days + 5 = 16076 = 0x3ECC from 1980-01-01 = 1.
	ASSERT_EQ(CDate::DateToLong("20240105"), 16076u);
	// Each counter file is six bytes: the day number in the first two, 0x3ECC here, and the count
	// in the last four, reset to zero for the new day.
	EXPECT_EQ(File("TradingDay"), Hex("3E CC 00 00 00 00"));
	EXPECT_EQ(File("Private"), Hex("3E CC 00 00 00 00"));
	EXPECT_EQ(File("Public"), Hex("3E CC 00 00 00 00"));
	// DialogRsp and QueryRsp end all zero, day number included.
	EXPECT_EQ(File("DialogRsp"), Hex("00 00 00 00 00 00"));
	EXPECT_EQ(File("QueryRsp"), Hex("00 00 00 00 00 00"));
	// The same day again changes nothing.
	ASSERT_EQ(api->ReqUserLogin(&login, 3), 0);
	ASSERT_TRUE(m_spi.WaitCount("OnRspUserLogin", 3));
	// Logging in again on the day already stored rewrites nothing.
	EXPECT_EQ(File("TradingDay"), Hex("3E CC 00 00 00 00"));
}

// A program thread reads the trading day while logins bring two days in turn: every text it
// reads, byte by byte, is one of the days, never a mix of the two.
TEST_F(UserApiLoginTest, TradingDayReadDuringLoginsIsAlwaysOneWholeDate)
{
	// Logins alternate between these two days; the reader also accepts "19800100", the day before
	// the first login.
	const char *days[] = {"20240105", "20991231"};
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	std::atomic<int> mixed{0};
	std::atomic<int> reads{0};
	CStoppingThread reader([&](const std::atomic<bool> &stop) {
		while (!stop.load()) {
			const char *day = api->GetTradingDay();
			char text[9];
			for (int i = 0; i < 9; i++)
				text[i] = day[i];
			if (strcmp(text, days[0]) != 0 && strcmp(text, days[1]) != 0 && strcmp(text, "19800100") != 0)
				mixed++;
			reads++;
		}
	});
	COrvexFtdcReqUserLoginField login = LoginRecord(PASSWORD);
	// Sixty logins, each waited for, so the day changes sixty times under the reader.
	for (int i = 0; i < 60; i++) {
		TLoginScript script;
		script.tradingDay = days[i % 2];
		m_talk.SetLogin(script);
		ASSERT_EQ(api->ReqUserLogin(&login, i + 1), 0);
		ASSERT_TRUE(m_spi.WaitCount("OnRspUserLogin", static_cast<size_t>(i) + 1));
		ASSERT_STREQ(api->GetTradingDay(), days[i % 2]);
	}
	// At least one read must have happened, or a zero mixed count would prove nothing.
	ASSERT_TRUE(WaitFor([&] { return reads.load() > 0; }));
	// Stop joins the reader before mixed is read, so no read is still running.
	reader.Stop();
	EXPECT_EQ(mixed.load(), 0);
}

TEST_F(UserApiLoginTest, LoginAnswerWithoutRspInfoIsDropped)
{
	TLoginScript script;
	// The login answer comes without response info; it reaches no OnRspUserLogin and the trading
	// day stays the initial one.
	script.rspInfo = false;
	m_talk.SetLogin(script);
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	COrvexFtdcReqUserLoginField login = LoginRecord(PASSWORD);
	ASSERT_EQ(api->ReqUserLogin(&login, 1), 0);
	// Waiting for the front to have the login before the marker makes the marker's OnRspError come
	// after the answer was handled.
	ASSERT_TRUE(m_talk.WaitForLogins(1));
	SendSyncMarker(m_front, 0);
	ASSERT_TRUE(m_spi.WaitCount("OnRspError", 1));
	EXPECT_EQ(m_spi.Count("OnRspUserLogin"), 0u);
	EXPECT_STREQ(api->GetTradingDay(), "19800100");
}

TEST_F(UserApiLoginTest, LoginAndPasswordUpdateBeforeTheHandshakeCompletesSendNothing)
{
	THandshakeScript silent;
	// The front never answers the handshake, so it never completes.
	silent.answer = false;
	m_talk.SetHandshake(silent);
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_front.WaitForPackages(1));
	COrvexFtdcReqUserLoginField login = LoginRecord(PASSWORD);
	// Both requests are refused with -1 at the call and put nothing on the wire.
	EXPECT_EQ(api->ReqUserLogin(&login, 1), -1);
	COrvexFtdcUserPasswordUpdateField update;
	memset(&update, 0, sizeof(update));
	strcpy(update.OldPassword, "old");
	EXPECT_EQ(api->ReqUserPasswordUpdate(&update, 2), -1);
	// A dialog request still goes: once the front has it, anything sent before has come.
	COrvexFtdcInputOrderField order;
	memset(&order, 0, sizeof(order));
	ASSERT_EQ(api->ReqOrderInsert(&order, 3), 0);
	ASSERT_TRUE(m_front.WaitForPackages(2));
	std::vector<TFrontPackage> got = m_front.Received();
	// Only the handshake package and the order reached the front; neither the login nor the
	// password update was sent.
	ASSERT_EQ(got.size(), 2u);
	EXPECT_EQ(got[0].header.TransactionId, 0x3025u);
	EXPECT_EQ(got[1].header.TransactionId, 0x4000u);
	// The order goes as the first package of series 1.
	EXPECT_EQ(got[1].header.SequenceSeries, 1);
	EXPECT_EQ(got[1].header.SequenceNumber, 1u);
}

TEST_F(UserApiLoginTest, PasswordUpdateRoundTripsEnciphered)
{
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	COrvexFtdcUserPasswordUpdateField update;
	memset(&update, 0, sizeof(update));
	strcpy(update.BrokerID, "9999");
	strcpy(update.UserID, "user01");
	strcpy(update.OldPassword, "old-password-0123456789");
	strcpy(update.NewPassword, "new-password-9876543210");
	ASSERT_EQ(api->ReqUserPasswordUpdate(&update, 5), 0);
	ASSERT_TRUE(m_spi.WaitCount("OnRspUserPasswordUpdate", 1));
	std::vector<TFrontPackage> got = m_front.Received();
	const TFrontPackage &request = got.back();
	ASSERT_EQ(request.header.TransactionId, 0x300Au);
	EXPECT_EQ(request.header.SequenceSeries, 1);
	// Field header (4 bytes), then OldPassword at 27 and NewPassword at 68.
	std::string key = m_talk.SessionKey(0).substr(0, 16);
	EXPECT_EQ(CFrontConversation::AesBlock(key, request.body.substr(4 + 27, 16), false), "old-password-012");
	EXPECT_EQ(CFrontConversation::AesBlock(key, request.body.substr(4 + 68, 16), false), "new-password-987");
	// Only the first sixteen bytes of each password are enciphered: the remaining 23 - 16 = 7
	// characters of the old password follow in plain.
	EXPECT_EQ(request.body.substr(4 + 27 + 16, 7), std::string("3456789"));
	TUserSpiCall answer = m_spi.Named("OnRspUserPasswordUpdate")[0];
	// The callback hands the passwords back plain, as the caller gave them.
	EXPECT_STREQ(As<COrvexFtdcUserPasswordUpdateField>(answer).OldPassword, "old-password-0123456789");
	EXPECT_STREQ(As<COrvexFtdcUserPasswordUpdateField>(answer).NewPassword, "new-password-9876543210");
	EXPECT_EQ(answer.requestId, 5);
	EXPECT_TRUE(answer.isLast);
}

TEST_F(UserApiLoginTest, TerminalInformationIsCheckedThenSentWithRequestId1000)
{
	CUserApiUnderTest api(m_dir.Prefix(), m_front.GetLocation(), &m_spi);
	ASSERT_TRUE(m_spi.WaitCount("OnFrontConnected", 1));
	COrvexFtdcUserSystemInfoField info;
	memset(&info, 0, sizeof(info));
	strcpy(info.BrokerID, "9999");
	strcpy(info.UserID, "user01");
	strcpy(info.ClientAppID, "app");
	// 273 is refused and 272 is accepted below, so the upper bound on the length is 272; 0 is
	// refused too.
	info.ClientSystemInfoLen = 273;
	EXPECT_EQ(api->SubmitUserSystemInfo(&info), -5);
	info.ClientSystemInfoLen = 0;
	EXPECT_EQ(api->SubmitUserSystemInfo(&info), -5);
	info.ClientSystemInfoLen = 272;
	// 65536 is refused and 65535 accepted: the port must fit in sixteen bits.
	info.ClientIPPort = 65536;
	EXPECT_EQ(api->SubmitUserSystemInfo(&info), -5);
	info.ClientIPPort = 65535;
	strcpy(info.ClientAppID, "a@p");
	EXPECT_EQ(api->SubmitUserSystemInfo(&info), -5);
	// An "@" past the member's terminator is not part of it.
	memset(info.ClientAppID, 0, sizeof(info.ClientAppID));
	strcpy(info.ClientAppID, "app");
	// The terminator is at index 3, so this '@' lies outside the checked text.
	info.ClientAppID[10] = '@';
	EXPECT_EQ(api->SubmitUserSystemInfo(&info), 0);
	ASSERT_TRUE(m_front.WaitUntil([&] { return m_front.Received().back().header.TransactionId == 0x3024; }));
	TFrontPackage sent = m_front.Received().back();
	// The request goes with request id 1000 on series 0 whatever the caller's requests used.
	EXPECT_EQ(sent.header.RequestId, 1000u);
	EXPECT_EQ(sent.header.SequenceSeries, 0);
	// A four-byte field header plus the 366-byte record.
	EXPECT_EQ(sent.body.size(), 4u + 366u);
}

} // namespace
