// A user API object for end-to-end tests: made on a flow prefix, registered with a front and
// started, released when the object goes; and the login record and sync marker those tests
// send. Test thread; the object's callbacks come on its own thread.
#ifndef ORVEX_TESTS_SUPPORT_USERAPIUNDERTEST_H
#define ORVEX_TESTS_SUPPORT_USERAPIUNDERTEST_H

#include <functional>
#include <string>

#include "OrvexFtdcUserApi.h"

class CFakeFront;

class CUserApiUnderTest
{
public:
	// beforeInit runs between the registrations and Init; udp and multicast are the
	// factory's market-data switches.
	CUserApiUnderTest(const std::string &prefix, const std::string &front, COrvexFtdcUserSpi *spi,
			  const std::function<void(COrvexFtdcUserApi *)> &beforeInit = nullptr, bool udp = false,
			  bool multicast = false);
	~CUserApiUnderTest() { Release(); }
	CUserApiUnderTest(const CUserApiUnderTest &) = delete;
	CUserApiUnderTest &operator=(const CUserApiUnderTest &) = delete;

	// Idempotent; the object is gone after it.
	void Release();
	COrvexFtdcUserApi *operator->() { return m_pApi; }
	COrvexFtdcUserApi *Get() { return m_pApi; }

private:
	COrvexFtdcUserApi *m_pApi;
};

// Broker "9999", user "user01", the password, and the rest of the record filled.
COrvexFtdcReqUserLoginField LoginRecord(const char *password);

// A package on series 0 whose callback (OnRspError) shows that everything the front sent
// before it was handled.
void SendSyncMarker(CFakeFront &front, int connection);

#endif
