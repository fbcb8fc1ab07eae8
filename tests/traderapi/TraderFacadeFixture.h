// A trading facade over the recording internal object, with a recording program callback
// object registered; released at the end of each test. Test thread only.
#ifndef ORVEX_TESTS_TRADERAPI_TRADERFACADEFIXTURE_H
#define ORVEX_TESTS_TRADERAPI_TRADERFACADEFIXTURE_H

#include <string.h>

#include <gtest/gtest.h>

#include "clientdatacollect/linux/LinuxDataCollect.h"

#include "support/recorders/RecordingTraderSpi.h"
#include "support/recorders/RecordingUserApi.h"
#include "traderapi/FtdcTraderApiImpl.h"

class CTraderFacadeTest : public testing::Test
{
protected:
	void SetUp() override
	{
		m_facade = new CFtdcTraderApiImpl(&m_userApi);
		m_api = m_facade;
		m_api->RegisterSpi(&m_spi);
		m_userApi.Clear();
	}
	void TearDown() override { m_api->Release(); }

	// The internal callback side of the facade, as the internal object calls it.
	COrvexFtdcUserSpi *Internal() { return m_facade; }

	void Authenticate(char appType, int errorId = 0)
	{
		COrvexFtdcRspAuthenticateField answer = {};
		answer.AppType = appType;
		COrvexFtdcRspInfoField info = {};
		info.ErrorID = errorId;
		Internal()->OnRspAuthenticate(&answer, &info, 1, true);
	}

	// A record as VXR_GetSystemInfo leaves it: an 8-byte header with the collection status
	// in its second byte, then ciphertext; the first 16 bytes enciphered with the collection
	// AES key. Plain() holds those 16 bytes before enciphering.
	COrvexFtdcUserSystemInfoField SystemInfo(char status, int length = 264)
	{
		COrvexFtdcUserSystemInfoField record = {};
		for (int i = 0; i < 16; ++i)
			m_plain[i] = static_cast<unsigned char>(0x41 + i);
		m_plain[1] = static_cast<unsigned char>(status);
		memcpy(record.ClientSystemInfo, m_plain, sizeof(m_plain));
		EXPECT_EQ(0, AES_EncodeCollectData(reinterpret_cast<unsigned char *>(record.ClientSystemInfo)));
		record.ClientSystemInfoLen = length;
		strcpy(record.BrokerID, "9999");
		strcpy(record.UserID, "relayed");
		strcpy(record.ClientPublicIP, "192.0.2.7");
		record.ClientIPPort = 50123;
		strcpy(record.ClientLoginTime, "09:30:00");
		strcpy(record.ClientAppID, "client_app_1.0");
		return record;
	}
	const unsigned char *Plain() const { return m_plain; }

	unsigned char m_plain[16] = {};
	CRecordingUserApi m_userApi;
	CRecordingTraderSpi m_spi;
	CFtdcTraderApiImpl *m_facade = nullptr;
	COrvexFtdcTraderApi *m_api = nullptr;
};

#endif
