// Requests through the COrvexFtdcUserApi interface of a logged-in object, checked as the
// fake front receives them: one worked out byte by byte; the query path holding back only
// ReqQry operations; and every request refused without a session. Every request's package
// is checked in OperationsEndToEndTest.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "OperationHarness.h"

// Queries go unanswered as long as a test likes: the hand clock never makes one stale.
using PackerTest = OperationHarness;

// QryExchange is ExchangeID char[9]: field id 0x0715, length 9, the text and five zeros.
TEST_F(PackerTest, QueryOfAnExchangeMatchesItsHandWrittenBytes)
{
	COrvexFtdcQryExchangeField query;
	memset(&query, 0, sizeof(query));
	strcpy(query.ExchangeID, "SHFE");
	size_t before = m_front.ReceivedCount();
	ASSERT_EQ(m_api->Get()->ReqQryExchange(&query, 0x01020304), 0);
	ASSERT_TRUE(m_front.WaitForPackages(before + 1));
	TFrontPackage got = m_front.Received()[before];
	EXPECT_EQ(got.header.TransactionId, 0x802Au);
	EXPECT_EQ(got.header.SequenceSeries, 4);
	EXPECT_EQ(got.header.RequestId, 0x01020304u);
	EXPECT_EQ(got.body, Hex("07 15 00 09 53 48 46 45 00 00 00 00 00"));
}

TEST_F(PackerTest, OnlyReqQryOperationsWaitForAnUnansweredQuery)
{
	COrvexFtdcQryOrderField order;
	memset(&order, 0, sizeof(order));
	size_t before = m_front.ReceivedCount();
	ASSERT_EQ(m_api->Get()->ReqQryOrder(&order, 1), 0);
	ASSERT_TRUE(m_front.WaitForPackages(before + 1));
	COrvexFtdcQryTradeField trade;
	memset(&trade, 0, sizeof(trade));
	EXPECT_EQ(m_api->Get()->ReqQryTrade(&trade, 2), -2);

	// The names that look like queries but take the dialog path are not held back.
	int seed = 0;
	size_t queryLike = 0;
	for (const TOperationRow &packer : OperationRows()) {
		std::string name = packer.name;
		if (packer.path != DIALOG || (name.find("Qry") == std::string::npos && name.find("Query") == std::string::npos))
			continue;
		queryLike++;
		TFrontPackage got = Send(packer, PatternRecords(packer, ++seed), 3);
		EXPECT_EQ(got.header.TransactionId, packer.tid) << packer.name;
		EXPECT_EQ(got.header.SequenceSeries, 1) << packer.name;
	}
	EXPECT_EQ(queryLike, 11u);
}

TEST(PackerWithoutSession, EveryRequestIsRefusedWithMinusOne)
{
	CTempDir dir;
	COrvexFtdcUserApi *api = COrvexFtdcUserApi::CreateFtdcUserApi(dir.Prefix().c_str(), false, false);
	int seed = 0;
	for (const TOperationRow &packer : OperationRows())
		EXPECT_EQ(packer.call(api, PatternRecords(packer, ++seed), 5), -1) << packer.name;
	api->Release();
}
