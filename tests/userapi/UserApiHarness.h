// What the end-to-end tests of the user API share: a user API object on a fresh flow
// prefix talking to a fake front with the conversation installed, a callback object that
// records every callback and can run test code inside chosen ones, and a capture of what
// the library prints. Test thread only, except the hooks (API thread).
#ifndef ORVEX_TESTS_USERAPI_USERAPIHARNESS_H
#define ORVEX_TESTS_USERAPI_USERAPIHARNESS_H

#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <string>

#include "OrvexFtdcUserApi.h"
#include "flow/TempDir.h"
#include "support/FakeFront.h"
#include "support/FrontConversation.h"
#include "support/WaitFor.h"
#include "tcpnetwork/TcpNetworkFactory.h"
#include "userapi/RecordingUserSpi.h"

// The test program links the core statically: keep the TCP factory's registration in.
[[gnu::used]] inline CTcpNetworkFactory *const g_pUserApiTestTcpFactory = &CTcpNetworkFactory::m_instance;

// Standard output redirected to a file while the object lives.
class CStdoutCapture
{
public:
	CStdoutCapture()
	{
		char pattern[] = "/tmp/orvex-stdout-XXXXXX";
		m_fd = mkstemp(pattern);
		m_path = pattern;
		fflush(stdout);
		m_saved = dup(1);
		dup2(m_fd, 1);
	}
	~CStdoutCapture()
	{
		fflush(stdout);
		dup2(m_saved, 1);
		close(m_saved);
		close(m_fd);
		unlink(m_path.c_str());
	}
	std::string Text()
	{
		fflush(stdout);
		return ReadFileBytes(m_path);
	}

private:
	int m_fd;
	int m_saved;
	std::string m_path;
};

// Records through the generated recorder and runs hooks inside a few callbacks, each hook
// before the call is recorded, so a test that saw the call also sees what its hook did.
class CHookedSpi : public COrvexFtdcUserSpi
{
public:
	CRecordingUserSpi record;
	std::function<void()> onFrontConnected;
	std::function<void(int)> onFrontDisconnected;
	std::function<void(COrvexFtdcRspUserLoginField *)> onRspUserLogin;
	std::function<void(bool)> onRspQryInstrument;

	void OnFrontConnected() override
	{
		if (onFrontConnected)
			onFrontConnected();
		record.OnFrontConnected();
	}
	void OnFrontDisconnected(int reason) override
	{
		if (onFrontDisconnected)
			onFrontDisconnected(reason);
		record.OnFrontDisconnected(reason);
	}
	void OnHeartBeatWarning(int lapse) override { record.OnHeartBeatWarning(lapse); }
	void OnRspAuthenticate(COrvexFtdcRspAuthenticateField *r, COrvexFtdcRspInfoField *i, int id, bool last) override
	{
		record.OnRspAuthenticate(r, i, id, last);
	}
	void OnRspUserLogin(COrvexFtdcRspUserLoginField *r, COrvexFtdcRspInfoField *i, int id, bool last) override
	{
		if (onRspUserLogin)
			onRspUserLogin(r);
		record.OnRspUserLogin(r, i, id, last);
	}
	void OnRspUserPasswordUpdate(COrvexFtdcUserPasswordUpdateField *r, COrvexFtdcRspInfoField *i, int id,
				     bool last) override
	{
		record.OnRspUserPasswordUpdate(r, i, id, last);
	}
	void OnRspError(COrvexFtdcRspInfoField *i, int id, bool last) override { record.OnRspError(i, id, last); }
	void OnRspQryInstrument(COrvexFtdcInstrumentField *r, COrvexFtdcRspInfoField *i, int id, bool last) override
	{
		if (onRspQryInstrument)
			onRspQryInstrument(last);
		record.OnRspQryInstrument(r, i, id, last);
	}
	void OnRspOrderInsert(COrvexFtdcInputOrderField *r, COrvexFtdcRspInfoField *i, int id, bool last) override
	{
		record.OnRspOrderInsert(r, i, id, last);
	}
	void OnRtnOrder(COrvexFtdcOrderField *r) override { record.OnRtnOrder(r); }
	void OnRtnDepthMarketData(COrvexFtdcDepthMarketDataField *r) override { record.OnRtnDepthMarketData(r); }

	size_t Count(const std::string &name) const
	{
		std::vector<TUserSpiCall> calls = record.Calls();
		return static_cast<size_t>(std::count_if(calls.begin(), calls.end(),
							 [&](const TUserSpiCall &c) { return c.name == name; }));
	}
	bool WaitCount(const std::string &name, size_t count, int timeoutMs = 10000) const
	{
		return WaitFor([&] { return Count(name) >= count; }, timeoutMs);
	}
	std::vector<TUserSpiCall> Named(const std::string &name) const
	{
		std::vector<TUserSpiCall> out;
		for (const TUserSpiCall &c : record.Calls())
			if (c.name == name)
				out.push_back(c);
		return out;
	}
};

// A user API object on the test's prefix, registered with the front; released at the end.
class CUserApiUnderTest
{
public:
	CUserApiUnderTest(const std::string &prefix, const std::string &front, COrvexFtdcUserSpi *spi,
			  const std::function<void(COrvexFtdcUserApi *)> &beforeInit = nullptr)
	{
		m_pApi = COrvexFtdcUserApi::CreateFtdcUserApi(prefix.c_str(), false, false);
		m_pApi->RegisterSpi(spi);
		std::string location = front;
		m_pApi->RegisterFront(&location[0]);
		if (beforeInit)
			beforeInit(m_pApi);
		m_pApi->Init();
	}
	~CUserApiUnderTest() { Release(); }
	void Release()
	{
		if (m_pApi != nullptr)
			m_pApi->Release();
		m_pApi = nullptr;
	}
	COrvexFtdcUserApi *operator->() { return m_pApi; }
	COrvexFtdcUserApi *Get() { return m_pApi; }

private:
	COrvexFtdcUserApi *m_pApi;
};

inline COrvexFtdcReqUserLoginField LoginRecord(const char *password)
{
	COrvexFtdcReqUserLoginField login;
	memset(&login, 0, sizeof(login));
	strcpy(login.BrokerID, "9999");
	strcpy(login.UserID, "user01");
	strncpy(login.Password, password, sizeof(login.Password) - 1);
	strcpy(login.UserProductInfo, "tests");
	strcpy(login.OneTimePassword, "123456");
	login.ClientIPPort = 4242;
	return login;
}

// A package on series 0 whose callback shows that everything before it was handled.
inline void SendSyncMarker(CFakeFront &front, int connection)
{
	front.SendPackage(connection, 0x0001, CFrontConversation::RspInfo(0, "sync"), 0, 0, 0x5E5E);
}

#endif
