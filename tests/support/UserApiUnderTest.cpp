/*
 * The constructor creates, registers and starts a user API in one step, and Release gives it up
 * once. LoginRecord and SendSyncMarker build what the end-to-end tests send.
 */
#include "support/UserApiUnderTest.h"

#include <string.h>

#include "support/FakeFront.h"
#include "support/FrontConversation.h"

CUserApiUnderTest::CUserApiUnderTest(const std::string &prefix, const std::string &front, COrvexFtdcUserSpi *spi,
				     const std::function<void(COrvexFtdcUserApi *)> &beforeInit, bool udp,
				     bool multicast)
{
	m_pApi = COrvexFtdcUserApi::CreateFtdcUserApi(prefix.c_str(), udp, multicast);
	m_pApi->RegisterSpi(spi);
	// Copied because RegisterFront is handed a writable character pointer.
	std::string location = front;
	m_pApi->RegisterFront(&location[0]);
	if (beforeInit)
		beforeInit(m_pApi);
	m_pApi->Init();
}

void CUserApiUnderTest::Release()
{
	if (m_pApi != nullptr)
		m_pApi->Release();
	m_pApi = nullptr;
}

COrvexFtdcReqUserLoginField LoginRecord(const char *password)
{
	COrvexFtdcReqUserLoginField login;
	// Zeroed first, so fields left unset are empty and the password, cut to one less than its
	// field, stays terminated.
	memset(&login, 0, sizeof(login));
	strcpy(login.BrokerID, "9999");
	strcpy(login.UserID, "user01");
	strncpy(login.Password, password, sizeof(login.Password) - 1);
	strcpy(login.UserProductInfo, "tests");
	strcpy(login.OneTimePassword, "123456");
	login.ClientIPPort = 4242;
	return login;
}

void SendSyncMarker(CFakeFront &front, int connection)
{
	front.SendPackage(connection, 0x0001, CFrontConversation::RspInfo(0, "sync"), 0, 0, 0x5E5E);
}
