// Every operation of the tables as a program sees it: the request goes out through the
// public interface as its type with its records and request id, numbered in turn on its
// series; the front answers with three records and the program's callback object receives
// three calls of the row's callback with the row's record, the request id and the last flag
// on the third. Every answer that comes without a request reaches its callback once per
// record, and its empty form gives the call its shape prescribes.
#include <stdint.h>

#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OperationHarness.h"
#include "ftddata/FtdTotals.h"

namespace {

std::string Names(const std::vector<TUserSpiCall> &calls)
{
	std::string out;
	for (const TUserSpiCall &c : calls)
		out += c.name + "(" + std::to_string(c.requestId) + ") ";
	return out;
}

class OperationsEndToEndTest : public OperationHarness
{
protected:
	// What one package body may hold.
	static const size_t MAX_BODY = 4000;

	// The sequence numbers of the requests sent, by series.
	std::map<uint16_t, std::vector<uint32_t>> m_numbers;

	// The answer's three records of a row, in struct form.
	static std::vector<std::string> ThreeRecords(const CFieldDescribe &field, int seed)
	{
		return {MemberFilledStruct(field, seed), MemberFilledStruct(field, seed + 1), MemberFilledStruct(field, seed + 2)};
	}

	void CheckRequest(const TOperationRow &row, const TFrontPackage &got, const std::string &records, int requestId)
	{
		EXPECT_EQ(got.header.TransactionId, row.tid);
		EXPECT_EQ(got.header.SequenceSeries, row.path == QUERY ? 4 : 1);
		EXPECT_EQ(got.header.Chain, 'L');
		EXPECT_EQ(got.header.Version, 12);
		EXPECT_EQ(got.header.FieldCount, row.recordCount);
		EXPECT_EQ(got.header.FTDCContentLength, got.body.size());
		EXPECT_EQ(got.header.RequestId, static_cast<uint32_t>(requestId));
		EXPECT_EQ(got.body, ExpectedBody(row, records));
	}

	// Runs one row: request, answer of three records, the three callbacks.
	void RunOperation(const TOperationRow &row, int index, int requestId, const std::string &records)
	{
		SCOPED_TRACE(std::string(row.name) + " request id " + std::to_string(requestId));
		size_t before = m_spi.CallCount();
		TFrontPackage got = Send(row, records, requestId);
		CheckRequest(row, got, records, requestId);
		m_numbers[got.header.SequenceSeries].push_back(got.header.SequenceNumber);
		if (!row.answered) {
			EXPECT_TRUE(Sync(before).empty()) << "a request without an answer of its own got a callback";
			return;
		}
		std::vector<std::string> three = ThreeRecords(*row.deliveredField, index);
		std::string info = CFrontConversation::RspInfo(index + 1, "answered");
		std::string body = info;
		for (const std::string &r : three)
			body += FieldOf(*row.deliveredField, r);
		size_t from = m_spi.CallCount();
		uint16_t series = row.path == QUERY ? 4 : 1;
		if (body.size() <= MAX_BODY) {
			Answer(series, row.rspTid, body, requestId);
		} else {
			// The captcha answer's records do not fit three to a package: one each, chained.
			std::vector<std::string> bodies;
			for (const std::string &r : three)
				bodies.push_back(info + FieldOf(*row.deliveredField, r));
			m_talk.SendChain(0, series, row.rspTid, bodies, static_cast<uint32_t>(requestId));
		}
		std::vector<TUserSpiCall> calls = CallsFrom(from, 3);
		ASSERT_GE(calls.size(), 3u);
		for (size_t i = 0; i < 3; i++) {
			EXPECT_EQ(calls[i].name, row.callback);
			EXPECT_EQ(calls[i].recordType, row.delivered);
			ASSERT_TRUE(calls[i].hasRecord);
			EXPECT_EQ(calls[i].record.size(), row.deliveredSize);
			EXPECT_TRUE(SameMembers(*row.deliveredField, calls[i].record, three[i])) << "record " << i;
			ASSERT_TRUE(calls[i].hasRspInfo);
			EXPECT_EQ(calls[i].rspInfo.ErrorID, index + 1);
			EXPECT_STREQ(calls[i].rspInfo.ErrorMsg, "answered");
			EXPECT_EQ(calls[i].requestId, requestId);
			EXPECT_EQ(calls[i].isLast, i == 2);
		}
		EXPECT_EQ(calls.size(), 3u) << "more callbacks than records";
	}

	// Sends one answer row with three records, then its empty form.
	void RunAnswer(const TAnswerRow &row, int index)
	{
		SCOPED_TRACE(row.callback);
		int requestId = 2000 + index;
		std::string body = CFrontConversation::RspInfo(index + 7, "verdict");
		std::vector<std::string> three;
		if (row.field != nullptr) {
			three = ThreeRecords(*row.field, index);
			for (const std::string &r : three)
				body += FieldOf(*row.field, r);
		}
		size_t from = m_spi.CallCount();
		Answer(0, row.tid, body, requestId);
		std::vector<TUserSpiCall> calls = Sync(from);
		size_t expected = row.field != nullptr ? 3 : 1;
		ASSERT_EQ(calls.size(), expected) << Names(m_spi.Calls());
		for (size_t i = 0; i < expected; i++) {
			EXPECT_EQ(calls[i].name, row.callback);
			EXPECT_EQ(calls[i].recordType, row.record);
			EXPECT_EQ(calls[i].hasRecord, row.field != nullptr);
			if (row.field != nullptr) {
				EXPECT_EQ(calls[i].record.size(), row.size);
				EXPECT_TRUE(SameMembers(*row.field, calls[i].record, three[i])) << "record " << i;
			}
			bool carriesInfo = row.shape == RESPONSE || row.shape == ERRRETURN || row.shape == ERROR;
			EXPECT_EQ(calls[i].hasRspInfo, carriesInfo);
			if (carriesInfo) {
				EXPECT_EQ(calls[i].rspInfo.ErrorID, index + 7);
			}
			if (row.shape == RESPONSE || row.shape == ERROR) {
				EXPECT_EQ(calls[i].requestId, requestId);
				EXPECT_EQ(calls[i].isLast, i + 1 == expected);
			}
		}

		// The empty form: a return gives nothing; every other shape one call without a record.
		from = m_spi.CallCount();
		Answer(0, row.tid, "", requestId);
		calls = Sync(from);
		bool silent = row.shape == RETURN || row.shape == DEPTH;
		ASSERT_EQ(calls.size(), silent ? 0u : 1u) << Names(m_spi.Calls());
		if (!silent) {
			EXPECT_EQ(calls[0].name, row.callback);
			EXPECT_FALSE(calls[0].hasRecord);
			EXPECT_FALSE(calls[0].hasRspInfo);
			if (row.shape != ERRRETURN) {
				EXPECT_TRUE(calls[0].isLast);
			}
		}
	}
};

// Each row goes out four times: with a request id of its own and records filled member by
// member, then with the extreme request ids and records whose every byte is set.
TEST_F(OperationsEndToEndTest, EveryRequestGoesOutAndItsThreeRecordAnswerGivesThreeCallbacks)
{
	const int extremeIds[] = {0, -7, 0x7fffffff};
	for (int pass = 0; pass < 4; pass++) {
		int index = 0;
		for (const TOperationRow &row : OperationRows()) {
			int requestId = pass == 0 ? 1000 + index : extremeIds[pass - 1];
			std::string records = pass == 0 ? Records(row, index) : PatternRecords(row, index + 1);
			RunOperation(row, index++, requestId, records);
		}
	}
	EXPECT_TRUE(Sync(m_spi.CallCount()).empty());
	// Each flow numbers its packages one after the other.
	for (const auto &series : m_numbers) {
		for (size_t i = 1; i < series.second.size(); i++)
			EXPECT_EQ(series.second[i], series.second[i - 1] + 1) << "series " << series.first;
	}
	EXPECT_EQ(m_numbers[1].size(), 4u * (TOTAL_REQUESTS - TOTAL_QUERIES));
	EXPECT_EQ(m_numbers[4].size(), 4u * TOTAL_QUERIES);
}

TEST_F(OperationsEndToEndTest, EveryAnswerWithoutARequestReachesItsCallbackByItsShape)
{
	int index = 0;
	for (const TAnswerRow &row : AnswerRows())
		if (row.shape != BASE && row.shape != SILENT)
			RunAnswer(row, index++);
}

} // namespace
