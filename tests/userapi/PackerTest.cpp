// The 328 plain requests, called through the COrvexFtdcUserApi interface of a logged-in
// object and checked as the fake front receives them: type, series, field count, field
// ids and lengths, the records' wire form, the request id; and what happens without a
// session or while a query is unanswered.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "UserApiHarness.h"
#include "ftddata/FtdData.h"
#include "support/LoggedInUserApi.h"
#include "support/OperationRows.h"

namespace {

// The caller's records, back to back, filled with bytes that differ per packer.
std::string Records(const TOperationRow &packer, int seed)
{
	size_t length = 0;
	for (size_t i = 0; i < packer.recordCount; i++)
		length += static_cast<size_t>(packer.fields[i]->m_nStructSize);
	std::string bytes(length, '\0');
	for (size_t i = 0; i < length; i++)
		bytes[i] = static_cast<char>((seed * 53 + static_cast<int>(i) * 7 + 3) & 0xFF);
	return bytes;
}

std::string BigEndian16(int value)
{
	return std::string{static_cast<char>((value >> 8) & 0xFF), static_cast<char>(value & 0xFF)};
}

// The body a front must receive: each record as a field (id, length, wire form).
std::string ExpectedBody(const TOperationRow &packer, const std::string &records)
{
	std::string body;
	size_t offset = 0;
	for (size_t i = 0; i < packer.recordCount; i++) {
		const CFieldDescribe *field = packer.fields[i];
		std::string wire(static_cast<size_t>(field->m_nStreamSize), '\0');
		field->StructToStream(records.data() + offset, &wire[0]);
		body += BigEndian16(field->m_FieldID) + BigEndian16(field->m_nStreamSize) + wire;
		offset += static_cast<size_t>(field->m_nStructSize);
	}
	return body;
}

// Queries go unanswered as long as a test likes: the hand clock never makes one stale.
class PackerTest : public CLoggedInUserApi
{
protected:
	// Sends the request and returns the package the front received for it.
	TFrontPackage Send(const TOperationRow &packer, const std::string &records, int requestId)
	{
		size_t before = m_front.ReceivedCount();
		EXPECT_EQ(packer.call(Api(), records, requestId), 0) << packer.name;
		EXPECT_TRUE(m_front.WaitForPackages(before + 1)) << packer.name;
		std::vector<TFrontPackage> received = m_front.Received();
		return received.size() > before ? received[before] : TFrontPackage();
	}

	// Any last package on the query series frees the query slot for the next one.
	void AnswerQuery(int requestId)
	{
		size_t answered = Count("OnRspError");
		m_talk.SendOnSeries(0, 4, 0x0001, CFrontConversation::RspInfo(0, "answered"),
				    static_cast<uint32_t>(requestId), 'L');
		ASSERT_TRUE(WaitCalls("OnRspError", answered + 1));
	}
};

} // namespace

TEST(PackerTable, TranscriptionHas328RequestsOf104Queries)
{
	EXPECT_EQ(OperationRows().size(), 328u);
	EXPECT_EQ(std::count_if(OperationRows().begin(), OperationRows().end(),
				[](const TOperationRow &p) { return p.path == QUERY; }),
		  104);
}

TEST_F(PackerTest, EveryRequestGoesOutAsItsTypeWithItsRecordsOnItsSeries)
{
	std::map<uint16_t, std::vector<uint32_t>> numbers;
	for (int requestId : {0, -7, 0x7fffffff}) {
		int seed = 0;
		for (const TOperationRow &packer : OperationRows()) {
			SCOPED_TRACE(std::string(packer.name) + " request id " + std::to_string(requestId));
			std::string records = Records(packer, ++seed);
			TFrontPackage got = Send(packer, records, requestId);
			EXPECT_EQ(got.header.TransactionId, packer.tid);
			EXPECT_EQ(got.header.SequenceSeries, packer.path == QUERY ? 4 : 1);
			EXPECT_EQ(got.header.Chain, 'L');
			EXPECT_EQ(got.header.Version, 12);
			EXPECT_EQ(got.header.FieldCount, packer.recordCount);
			EXPECT_EQ(got.header.FTDCContentLength, got.body.size());
			EXPECT_EQ(got.header.RequestId, static_cast<uint32_t>(requestId));
			EXPECT_EQ(got.body, ExpectedBody(packer, records));
			numbers[got.header.SequenceSeries].push_back(got.header.SequenceNumber);
			if (packer.path == QUERY)
				AnswerQuery(requestId);
		}
	}
	// Each flow numbers its packages one after the other.
	for (const auto &series : numbers) {
		for (size_t i = 1; i < series.second.size(); i++)
			EXPECT_EQ(series.second[i], series.second[i - 1] + 1) << "series " << series.first;
	}
	EXPECT_EQ(numbers[1].size(), 3u * 224);
	EXPECT_EQ(numbers[4].size(), 3u * 104);
}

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
		TFrontPackage got = Send(packer, Records(packer, ++seed), 3);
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
		EXPECT_EQ(packer.call(api, Records(packer, ++seed), 5), -1) << packer.name;
	api->Release();
}
