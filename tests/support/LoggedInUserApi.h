// A user API object logged in at the fake front, which allows any query rate, its callbacks
// recorded by the generated recorder. On the hand clock, which no test moves: an unanswered
// query never turns stale and no heartbeat falls due, however slow the machine. Test
// thread; the recorder is filled on the API's thread.
#ifndef ORVEX_TESTS_SUPPORT_LOGGEDINUSERAPI_H
#define ORVEX_TESTS_SUPPORT_LOGGEDINUSERAPI_H

#include <memory>
#include <string>

#include "support/RecordedCalls.h"
#include "support/UserApiFixture.h"
#include "support/recorders/RecordingUserSpi.h"

class CLoggedInUserApi : public CUserApiFixture<CRecordingUserSpi>
{
protected:
	CLoggedInUserApi() : CUserApiFixture(true) {}

	// Leaves the recorder empty.
	void SetUp() override
	{
		TLoginScript login;
		login.queryFreq = 100000;
		m_talk.SetLogin(login);
		m_api.reset(new CUserApiUnderTest(m_dir.Prefix(), m_front.GetLocation(), Spi()));
		ASSERT_TRUE(WaitCalls("OnFrontConnected", 1));
		COrvexFtdcReqUserLoginField record = LoginRecord("password");
		ASSERT_EQ(Api()->ReqUserLogin(&record, 1), 0);
		ASSERT_TRUE(WaitCalls("OnRspUserLogin", 1));
		m_spi.Clear();
	}
	void TearDown() override { m_api.reset(); }

	// The callback object the API is made with: the recorder, or one a test puts in front of it.
	virtual COrvexFtdcUserSpi *Spi() { return &m_spi; }
	COrvexFtdcUserApi *Api() { return m_api->Get(); }
	size_t Count(const std::string &name) { return CountCalls(m_spi, name); }
	bool WaitCalls(const std::string &name, size_t count) { return WaitForCalls(m_spi, name, count); }

	std::unique_ptr<CUserApiUnderTest> m_api;
};

#endif
