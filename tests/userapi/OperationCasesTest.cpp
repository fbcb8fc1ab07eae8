// The operations whose values depart from the tables' patterns, each as a named case with
// its values written out here; hand-worked wire bytes of two requests; and the edge cases
// of the query path, the skipped foreign records and the passwords of maintenance records.
#include <stdint.h>
#include <string.h>

#include <atomic>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OperationHarness.h"
#include "support/FTDCWire.h"

namespace {

// One operation whose table values break the usual patterns. The test first checks each field
// against the operation table, then uses it to send the request and answer it. `record` is
// compared with the row's last record only. `path` picks series 4 (QUERY) or 1 (DIALOG) both for
// the sent package and for the answer. `rspTid` is the TID the answer goes out with. `delivered`
// is the record type the callback must report.
struct TNamedCase
{
	const char *name;
	uint32_t tid;
	const char *record;      // the last record sent
	EPath path;
	uint32_t rspTid;
	const char *callback;
	const char *delivered;
};

// Each entry is checked in turn by one test. A mismatch in any field fails with the entry's name
// as trace. If a name is not in the table, the whole test stops at the first such entry.
const TNamedCase NAMED_CASES[] = {
	// Answered by other than the request's TID plus one.
	{"ReqRemoveParkedOrder", 0x401D, "RemoveParkedOrder", DIALOG, 0x401F, "OnRspRemoveParkedOrder", "RemoveParkedOrder"},
	{"ReqQryErrOrder", 0x8069, "QryErrOrder", QUERY, 0x8070, "OnRspQryErrOrder", "ErrOrder"},
	{"ReqDelPositionProfitAlgorithm", 0x609E, "PositionProfitAlgorithm", DIALOG, 0x60A0, "OnRspDelPositionProfitAlgorithm", "PositionProfitAlgorithm"},
	{"ReqInsInvestorWithdrawAlgorithm", 0x60DF, "InvestorWithdrawAlgorithm", DIALOG, 0x60F0, "OnRspInsInvestorWithdrawAlgorithm", "InvestorWithdrawAlgorithm"},
	{"ReqUpdInstrumentMarginRateUL", 0x6280, "InstrumentMarginRateUL", DIALOG, 0x628A, "OnRspUpdInstrumentMarginRateUL", "InstrumentMarginRateUL"},
	// Uneven request TIDs.
	{"ReqDelInvestor", 0x6044, "Investor", DIALOG, 0x6045, "OnRspDelInvestor", "Investor"},
	{"ReqUpdInvestorWithdrawAlgorithm", 0x60F1, "InvestorWithdrawAlgorithm", DIALOG, 0x60F2, "OnRspUpdInvestorWithdrawAlgorithm", "InvestorWithdrawAlgorithm"},
	{"ReqDelInvestorWithdrawAlgorithm", 0x60F3, "InvestorWithdrawAlgorithm", DIALOG, 0x60F4, "OnRspDelInvestorWithdrawAlgorithm", "InvestorWithdrawAlgorithm"},
	{"ReqInsInstrumentMarginRateUL", 0x6278, "InstrumentMarginRateUL", DIALOG, 0x6279, "OnRspInsInstrumentMarginRateUL", "InstrumentMarginRateUL"},
	{"ReqDelInstrumentMarginRateUL", 0x628B, "InstrumentMarginRateUL", DIALOG, 0x628C, "OnRspDelInstrumentMarginRateUL", "InstrumentMarginRateUL"},
	{"ReqInsFutureLimitPosiParam", 0x628D, "FutureLimitPosiParam", DIALOG, 0x628E, "OnRspInsFutureLimitPosiParam", "FutureLimitPosiParam"},
	{"ReqUpdFutureLimitPosiParam", 0x628F, "FutureLimitPosiParam", DIALOG, 0x6290, "OnRspUpdFutureLimitPosiParam", "FutureLimitPosiParam"},
	{"ReqDelFutureLimitPosiParam", 0x629A, "FutureLimitPosiParam", DIALOG, 0x629B, "OnRspDelFutureLimitPosiParam", "FutureLimitPosiParam"},
	// 0x8108 and 0x8109 each a request of one query and the answer of another.
	{"ReqQryParkedOrderAction", 0x8107, "QryParkedOrderAction", QUERY, 0x8108, "OnRspQryParkedOrderAction", "ParkedOrderAction"},
	{"ReqQryTradingNotice", 0x8108, "QryTradingNotice", QUERY, 0x8109, "OnRspQryTradingNotice", "TradingNotice"},
	{"ReqQryBrokerTradingParams", 0x8109, "QryBrokerTradingParams", QUERY, 0x810A, "OnRspQryBrokerTradingParams", "BrokerTradingParams"},
	// Query-like names on the dialog path.
	{"ReqQueryMaxOrderVolume", 0x4011, "QueryMaxOrderVolume", DIALOG, 0x4012, "OnRspQueryMaxOrderVolume", "QueryMaxOrderVolume"},
	{"ReqQueryCFMMCTradingAccountToken", 0x811B, "QueryCFMMCTradingAccountToken", DIALOG, 0x811C, "OnRspQueryCFMMCTradingAccountToken", "QueryCFMMCTradingAccountToken"},
	{"ReqQueryMaxOrderVolumeWithPrice", 0x4024, "QueryMaxOrderVolumeWithPrice", DIALOG, 0x4025, "OnRspQueryMaxOrderVolumeWithPrice", "QueryMaxOrderVolumeWithPrice"},
	{"ReqQueryBrokerDeposit", 0x810D, "QueryBrokerDeposit", DIALOG, 0x810E, "OnRspQueryBrokerDeposit", "QueryBrokerDeposit"},
	{"ReqHisQryOrder", 0x8100, "QryHisOrder", DIALOG, 0x8101, "OnRspHisQryOrder", "Order"},
	{"ReqQueryBankAccountMoneyByFuture", 0x18019, "ReqQueryAccount", DIALOG, 0x1801A, "OnRspQueryBankAccountMoneyByFuture", "ReqQueryAccount"},
	{"ReqQueryAccountRelationByBank", 0x1801B, "ReqQueryAccount", DIALOG, 0x1801C, "OnRspQueryAccountRelationByBank", "RspQueryAccount"},
	{"ReqQueryFBTOpenAccountStatusByFuture", 0x1801D, "ReqQueryAccount", DIALOG, 0x1801E, "OnRspQueryFBTOpenAccountStatusByFuture", "RspQueryAccount"},
	{"ReqVerifyFutureAccPWAndQueryInfoByBank", 0x1801F, "ReqQueryAccount", DIALOG, 0x18020, "OnRspVerifyFutureAccPWAndQueryInfoByBank", "RspQueryAccount"},
	{"ReqInsUserRightsAssign", 0x810F, "UserRightsAssign", DIALOG, 0x8110, "OnRspInsUserRightsAssign", "UserRightsAssign"},
	{"ReqDelBrokerUserRightAssign", 0x8119, "BrokerUserRightAssign", DIALOG, 0x811A, "OnRspDelBrokerUserRightAssign", "BrokerUserRightAssign"},
	// Records not named after the operation.
	{"ReqQrySecAgentTradingAccount", 0x80A3, "QryTradingAccount", QUERY, 0x80A4, "OnRspQrySecAgentTradingAccount", "TradingAccount"},
	{"ReqQryForceClosePosition", 0x8046, "QryInvestorPosition", QUERY, 0x8047, "OnRspQryForceClosePosition", "InvestorPosition"},
	{"ReqQryAuthForbiddenIP", 0x80AB, "QryLoginForbiddenIP", QUERY, 0x80AC, "OnRspQryAuthForbiddenIP", "LoginForbiddenIP"},
	{"ReqCancelAccountByBank", 0x18003, "ReqOpenAccount", DIALOG, 0x18004, "OnRspCancelAccountByBank", "ReqOpenAccount"},
	{"ReqCancelAccountByFuture", 0x18084, "ReqCancelAccount", DIALOG, 0x18085, "OnRspCancelAccountByFuture", "ReqCancelAccount"},
	{"ReqForceUserExit", 0x300C, "ForceUserLogout", DIALOG, 0x300D, "OnRspForceUserExit", "ForceUserLogout"},
	{"ReqSyncCredit", 0x60A7, "SyncDeposit", DIALOG, 0x60A8, "OnRspSyncCredit", "SyncDeposit"},
	{"ReqSyncMortgage", 0x60A9, "SyncDeposit", DIALOG, 0x60AA, "OnRspSyncMortgage", "SyncDeposit"},
	{"ReqSyncCharge", 0x60D7, "SyncDeposit", DIALOG, 0x60D8, "OnRspSyncCharge", "SyncDeposit"},
	{"ReqDataDump", 0x100A, "SettlementRef", DIALOG, 0x100B, "OnRspDataDump", "SettlementRef"},
	{"ReqUserAuthMethod", 0x301B, "ReqUserAuthMethod", DIALOG, 0x301C, "OnRspUserAuthMethod", "RspUserAuthMethod"},
	{"ReqGenUserText", 0x301F, "ReqGenUserText", DIALOG, 0x3020, "OnRspGenUserText", "RspGenUserText"},
	// TIDs above 16 bits travel in full.
	{"ReqOpenAccountByBank", 0x18001, "ReqOpenAccount", DIALOG, 0x18002, "OnRspOpenAccountByBank", "ReqOpenAccount"},
	{"ReqSyncKey", 0x18036, "ReqSyncKey", DIALOG, 0x18037, "OnRspSyncKey", "ReqSyncKey"},
	{"ReqInsAccountProperty", 0x1853E, "AccountProperty", DIALOG, 0x1853F, "OnRspInsAccountProperty", "AccountProperty"},
	{"ReqInsDepartmentUser", 0x18544, "DepartmentUser", DIALOG, 0x18545, "OnRspInsDepartmentUser", "DepartmentUser"},
};

class OperationCasesTest : public OperationHarness
{
protected:
	// Answers on the row's series with the body and returns the calls up to a marker.
	std::vector<TUserSpiCall> AnswerAndSync(uint16_t series, uint32_t tid, const std::string &body, int requestId)
	{
		// The count is taken before the answer goes out, so Sync returns only the calls this
		// answer caused, ending before the marker's own OnRspError.
		size_t from = m_spi.CallCount();
		Answer(series, tid, body, requestId);
		return Sync(from);
	}
};

TEST_F(OperationCasesTest, EachDepartureFromThePatternsIsSentAndAnsweredAsWrittenHere)
{
	// Incremented before each use, so the first case sends and expects request id 501, the second
	// 502, and so on. A callback carrying an earlier case's id would fail the requestId check.
	int requestId = 500;
	for (const TNamedCase &c : NAMED_CASES) {
		// Every failure inside the loop reports which named case it came from.
		SCOPED_TRACE(c.name);
		const TOperationRow &row = OperationRow(c.name);
		// ASSERT rather than EXPECT: a wrong row makes every later comparison meaningless, so the
		// test stops here.
		ASSERT_EQ(row.name, std::string(c.name));
		EXPECT_EQ(row.tid, c.tid);
		// Takes the row's last record, so it assumes the row has at least one record.
		EXPECT_EQ(std::string(row.records[row.recordCount - 1]), c.record);
		EXPECT_EQ(row.path, c.path);
		EXPECT_EQ(row.rspTid, c.rspTid);
		EXPECT_EQ(std::string(row.callback), c.callback);
		EXPECT_EQ(std::string(row.delivered), c.delivered);

		requestId++;
		// Send expects the call to return 0 and one new package at the front. If none arrives it
		// returns an empty package, and the header checks below then fail.
		TFrontPackage got = Send(row, Records(row, requestId), requestId);
		EXPECT_EQ(got.header.TransactionId, c.tid);
		// Queries must leave on series 4 and every other operation here on series 1, including the
		// query-like names of the dialog path.
		EXPECT_EQ(got.header.SequenceSeries, c.path == QUERY ? 4 : 1);
		// The answer carries the delivered record filled from seed 1, sent with the row's answer
		// TID on the same series and with the request's id. Answer's default chain 'L' makes it
		// the last package.
		std::vector<TUserSpiCall> calls = AnswerAndSync(c.path == QUERY ? 4 : 1, c.rspTid,
			FieldOf(*row.deliveredField, MemberFilledStruct(*row.deliveredField, 1)), requestId);
		// A single package must produce exactly one callback, marked last and carrying the request
		// id it was answered with.
		ASSERT_EQ(calls.size(), 1u);
		EXPECT_EQ(calls[0].name, c.callback);
		EXPECT_EQ(calls[0].recordType, c.delivered);
		EXPECT_EQ(calls[0].requestId, requestId);
		EXPECT_TRUE(calls[0].isLast);
	}
}

// An answer callback, the TID its package arrives with, and the record name it must deliver.
struct TNamedAnswer
{
	const char *callback;
	uint32_t tid;
	const char *record;
};

// Answers whose record is not named after their callback, and returns sharing their TID
// with a notice.
const TNamedAnswer NAMED_ANSWERS[] = {
	{"OnErrRtnOrderAction", 0xF004, "OrderAction"},
	{"OnErrRtnExecOrderAction", 0xF013, "ExecOrderAction"},
	{"OnErrRtnQuoteAction", 0xF017, "QuoteAction"},
	{"OnErrRtnBatchOrderAction", 0xF020, "BatchOrderAction"},
	{"OnErrRtnOptionSelfCloseAction", 0xF023, "OptionSelfCloseAction"},
	{"OnRtnTradingNotice", 0xF009, "TradingNoticeInfo"},
	{"OnRtnOpenAccountByBank", 0x18038, "OpenAccount"},
	{"OnRtnCancelAccountByBank", 0x18039, "CancelAccount"},
	{"OnRtnChangeAccountByBank", 0x1803A, "ChangeAccount"},
	{"OnErrRtnSyncKey", 0xF213, "ReqSyncKey"},
};

// Each answer goes out on series 0 with request id 0. Its body is an error info (code 3) followed
// by the record filled from seed 2. The callback must report the named record with the row's size.
TEST_F(OperationCasesTest, AnswersWithRecordsOfAnotherNameDeliverThoseRecords)
{
	for (const TNamedAnswer &a : NAMED_ANSWERS) {
		SCOPED_TRACE(a.callback);
		// AnswerRow looks the answer up by callback name. The ASSERT stops the test if the table
		// holds no such row.
		const TAnswerRow &row = AnswerRow(a.callback);
		ASSERT_EQ(std::string(row.callback), a.callback);
		EXPECT_EQ(row.tid, a.tid);
		EXPECT_EQ(std::string(row.record), a.record);
		std::vector<TUserSpiCall> calls =
			AnswerAndSync(0, a.tid, CFrontConversation::RspInfo(3, "no") + FieldOf(*row.field, MemberFilledStruct(*row.field, 2)), 0);
		ASSERT_EQ(calls.size(), 1u);
		EXPECT_EQ(calls[0].name, a.callback);
		EXPECT_EQ(calls[0].recordType, a.record);
		// Checks that the whole record reached the callback, not only its name.
		EXPECT_EQ(calls[0].record.size(), row.size);
	}
}

// Each TID is answered with nothing but an error info. An empty result means no callback came
// before the sync marker. The last three TIDs are also in the table above, so they reach a
// callback only when their account record is present.
TEST_F(OperationCasesTest, TypesWithoutAPackageOfTheirOwnReachNoCallback)
{
	// The numbers the uneven answers skip, and a notice sharing a return's number without
	// its account record.
	for (uint32_t tid : {0x401Eu, 0x806Au, 0x609Fu, 0x60E0u, 0x6281u, 0x18038u, 0x18039u, 0x1803Au})
		EXPECT_TRUE(AnswerAndSync(0, tid, CFrontConversation::RspInfo(1, "x"), 9).empty()) << std::hex << tid;
}

// A query answer holding two records of the same 16-byte shape must deliver only the second one.
TEST_F(OperationCasesTest, AuthForbiddenIPRecordInsideItsQueryAnswerIsSkipped)
{
	COrvexFtdcQryLoginForbiddenIPField query;
	memset(&query, 0, sizeof(query));
	// Request id 31 is used again for the answer, so the callback's id ties it to this query.
	ASSERT_EQ(Api()->ReqQryAuthForbiddenIP(&query, 31), 0);
	// 0x4037 and 0x087E both hold one 16-byte IPAddress.
	std::string body = CFrontConversation::RspInfo(0, "") +
			   FTDCWire::Record(0x4037, CFrontConversation::Text("10.0.0.1", 16)) +
			   FTDCWire::Record(0x087E, CFrontConversation::Text("10.0.0.2", 16));
	// Sent on series 4 with the row's answer TID, so it is handled as this query's answer. One
	// callback with the 0x087E record's text shows the 0x4037 record was passed over.
	std::vector<TUserSpiCall> calls = AnswerAndSync(4, 0x80AC, body, 31);
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].name, "OnRspQryAuthForbiddenIP");
	EXPECT_EQ(calls[0].recordType, "LoginForbiddenIP");
	// The comparison stops at the first zero, so it checks just the address text inside the
	// 16-byte member.
	EXPECT_STREQ(calls[0].record.c_str(), "10.0.0.2");
	EXPECT_TRUE(calls[0].isLast);
}

// ReqOrderInsert: one InputOrder field (id 0x0400, 261 bytes) in a package of type 0x4000.
// The bytes below follow the record's member list one member at a time: character members
// at full width padded with zeros, int and double members big-endian (3500.5 is
// 1.101101011001b x 2^11: exponent 0x40A, fraction B59 then zeros, so 40 AB 59 00 ...).
TEST_F(OperationCasesTest, OrderInsertGoesOutAsItsHandWorkedBytes)
{
	COrvexFtdcInputOrderField order;
	// Zeroing first makes every member not set below go out as zeros, which the expected bytes
	// rely on.
	memset(&order, 0, sizeof(order));
	strcpy(order.BrokerID, "9999");
	strcpy(order.InvestorID, "inv1");
	strcpy(order.InstrumentID, "IF2401");
	strcpy(order.OrderRef, "1");
	strcpy(order.UserID, "user01");
	order.OrderPriceType = '2';
	order.Direction = '0';
	strcpy(order.CombOffsetFlag, "0");
	strcpy(order.CombHedgeFlag, "1");
	order.LimitPrice = 3500.5;
	order.VolumeTotalOriginal = 3;
	order.TimeCondition = '3';
	order.VolumeCondition = '1';
	order.MinVolume = 1;
	order.ContingentCondition = '1';
	order.ForceCloseReason = '0';
	order.RequestID = 7;
	strcpy(order.ExchangeID, "CFFEX");
	// The count is taken before the call, so the package at this index is the one the call
	// produced.
	size_t before = m_front.ReceivedCount();
	// The four distinct bytes of this request id make any byte-order slip visible in the header
	// check at the end.
	ASSERT_EQ(Api()->ReqOrderInsert(&order, 0x0A0B0C0D), 0);
	ASSERT_TRUE(m_front.WaitForPackages(before + 1));
	TFrontPackage got = m_front.Received()[before];
	// Each line adds one or more members: the value's bytes, then zero padding up to the member's
	// width. The trailing comments give the width that padding must reach.
	std::string expected = std::string(Hex("04 00 01 05")) +                       // field id, length 261
		Hex("39 39 39 39") + std::string(7, '\0') +                            // BrokerID[11]
		Hex("69 6E 76 31") + std::string(9, '\0') +                            // InvestorID[13]
		Hex("49 46 32 34 30 31") + std::string(25, '\0') +                     // InstrumentID[31]
		Hex("31") + std::string(12, '\0') +                                    // OrderRef[13]
		Hex("75 73 65 72 30 31") + std::string(10, '\0') +                     // UserID[16]
		Hex("32 30") +                                                         // OrderPriceType, Direction
		Hex("30") + std::string(4, '\0') + Hex("31") + std::string(4, '\0') +  // CombOffsetFlag[5], CombHedgeFlag[5]
		Hex("40 AB 59 00 00 00 00 00") +                                       // LimitPrice
		Hex("00 00 00 03") + Hex("33") + std::string(9, '\0') +                // VolumeTotalOriginal, TimeCondition, GTDDate[9]
		Hex("31") + Hex("00 00 00 01") + Hex("31") +                           // VolumeCondition, MinVolume, ContingentCondition
		std::string(8, '\0') + Hex("30") + std::string(4, '\0') +              // StopPrice, ForceCloseReason, IsAutoSuspend
		std::string(21, '\0') + Hex("00 00 00 07") +                           // BusinessUnit[21], RequestID
		std::string(8, '\0') +                                                 // UserForceClose, IsSwapOrder
		Hex("43 46 46 45 58") + std::string(4, '\0') +                         // ExchangeID[9]
		std::string(17 + 13 + 4 + 11 + 16 + 21, '\0');                         // InvestUnitID .. MacAddress
	// Guards the hand-built expectation itself: four bytes of field id and length plus the
	// 261-byte record. A wrongly counted pad fails here before the body comparison.
	ASSERT_EQ(expected.size(), 4u + 261u);
	EXPECT_EQ(got.body, expected);
	// Header: version 12, chain 'L', series 1 (dialog), the TID, one field of 265 bytes.
	EXPECT_EQ(got.header.Version, 12);
	EXPECT_EQ(got.header.Chain, 'L');
	EXPECT_EQ(got.header.SequenceSeries, 1);
	EXPECT_EQ(got.header.TransactionId, 0x4000u);
	EXPECT_EQ(got.header.FieldCount, 1);
	// 265 is the whole body: 4 bytes of field id and length plus the 261-byte record.
	EXPECT_EQ(got.header.FTDCContentLength, 265);
	EXPECT_EQ(got.header.RequestId, 0x0A0B0C0Du);
}

// ReqTransferQryDetail: two fields, the transfer header (0x1006, 93 bytes: eleven character
// members then SessionID and RequestID big-endian) first, then the detail query (0x100D,
// FutureAccount[13]).
TEST_F(OperationCasesTest, TransferDetailQuerySendsTheHeaderFieldFirst)
{
	COrvexFtdcTransferHeaderField header;
	memset(&header, 0, sizeof(header));
	strcpy(header.Version, "1.0");
	strcpy(header.TradeCode, "204999");
	strcpy(header.BankID, "1");
	// The distinct bytes make the big-endian order show in the expected body as 11 22 33 44.
	header.SessionID = 0x11223344;
	header.RequestID = 2;
	COrvexFtdcTransferQryDetailReqField detail;
	memset(&detail, 0, sizeof(detail));
	strcpy(detail.FutureAccount, "8000123");
	size_t before = m_front.ReceivedCount();
	ASSERT_EQ(Api()->ReqTransferQryDetail(&header, &detail, 42), 0);
	ASSERT_TRUE(m_front.WaitForPackages(before + 1));
	TFrontPackage got = m_front.Received()[before];
	// The header field's widths add up to 93: 4 + 7 + 38 + 4 + 32, plus 8 for SessionID and
	// RequestID.
	std::string expected = std::string(Hex("10 06 00 5D")) +          // field id, length 93
		Hex("31 2E 30 00") +                                       // Version[4]
		Hex("32 30 34 39 39 39 00") +                              // TradeCode[7]
		std::string(9 + 9 + 9 + 11, '\0') +                        // TradeDate .. FutureID
		Hex("31 00 00 00") +                                       // BankID[4]
		std::string(5 + 17 + 3 + 7, '\0') +                        // BankBrchID .. RecordNum
		Hex("11 22 33 44 00 00 00 02") +                           // SessionID, RequestID
		Hex("10 0D 00 0D") +                                       // field id, length 13
		Hex("38 30 30 30 31 32 33") + std::string(6, '\0');        // FutureAccount[13]
	// Two fields, each with its 4-byte id and length: 4 + 93 + 4 + 13 = 114 bytes.
	ASSERT_EQ(expected.size(), 4u + 93u + 4u + 13u);
	EXPECT_EQ(got.body, expected);
	EXPECT_EQ(got.header.TransactionId, 0x401Bu);
	EXPECT_EQ(got.header.SequenceSeries, 1);
	// Both records travel in one package, the header field ahead of the detail query.
	EXPECT_EQ(got.header.FieldCount, 2);
	EXPECT_EQ(got.header.RequestId, 42u);
}

// Leaves one query outstanding, then sends every dialog operation that looks like a query. None of
// them may be refused or moved to the query series.
TEST_F(OperationCasesTest, DialogQueriesAreNeverRefusedWhileAQueryIsOutstanding)
{
	COrvexFtdcQryOrderField order;
	memset(&order, 0, sizeof(order));
	size_t before = m_front.ReceivedCount();
	// The order query is never answered, so the query slot stays taken for the whole test.
	ASSERT_EQ(Api()->ReqQryOrder(&order, 1), 0);
	ASSERT_TRUE(m_front.WaitForPackages(before + 1));
	COrvexFtdcQryTradeField trade;
	memset(&trade, 0, sizeof(trade));
	// With the slot taken, a second query-path request is refused with -2 rather than sent.
	EXPECT_EQ(Api()->ReqQryTrade(&trade, 2), -2);
	size_t dialogQueries = 0;
	int seed = 0;
	for (const TOperationRow &row : OperationRows()) {
		std::string name = row.name;
		// A row is kept only if it is on the dialog path and its name holds "Qry" or "Query", or
		// its TID lies from 0x810F to 0x811A inclusive.
		if (row.path != DIALOG || (name.find("Qry") == std::string::npos && name.find("Query") == std::string::npos &&
					   (row.tid < 0x810F || row.tid > 0x811A)))
			continue;
		dialogQueries++;
		// The seed rises per row so each row's records differ. All rows share request id 3, since
		// no answers are checked here.
		TFrontPackage got = Send(row, Records(row, ++seed), 3);
		EXPECT_EQ(got.header.TransactionId, row.tid) << name;
		EXPECT_EQ(got.header.SequenceSeries, 1) << name;
	}
	// Eleven query-like names and the six rights-assignment requests among the query TIDs.
	EXPECT_EQ(dialogQueries, 17u);
	// Still refused after the dialog sends, so none of them freed the outstanding query's slot.
	EXPECT_EQ(Api()->ReqQryTrade(&trade, 4), -2);
}

// Answers each order query with its last package from inside the last callback's call.
class QueryFromCallbackSpi : public COrvexFtdcUserSpi
{
public:
	// Forwards each callback to the recording SPI, so the harness's waits and call lists keep
	// working through this wrapper.
	explicit QueryFromCallbackSpi(CRecordingUserSpi &record) : m_record(record) {}
	void OnFrontConnected() override { m_record.OnFrontConnected(); }
	void OnRspUserLogin(COrvexFtdcRspUserLoginField *r, COrvexFtdcRspInfoField *i, int id, bool last) override
	{
		m_record.OnRspUserLogin(r, i, id, last);
	}
	void OnRspError(COrvexFtdcRspInfoField *i, int id, bool last) override { m_record.OnRspError(i, id, last); }
	// On the last package of an order-query answer, while `fromCallback` still holds 1, sends a
	// trade query from inside the callback. The result is stored in `fromCallback`.
	void OnRspQryOrder(COrvexFtdcOrderField *r, COrvexFtdcRspInfoField *i, int id, bool last) override
	{
		// The value 1 means no attempt yet, and `api` stays null until the test body sets it.
		if (last && api.load() != nullptr && fromCallback.load() == 1) {
			COrvexFtdcQryTradeField trade;
			memset(&trade, 0, sizeof(trade));
			fromCallback = api.load()->ReqQryTrade(&trade, 2);
		}
		// The call is recorded after the nested request returns, so the request is already made
		// when the test sees the third call.
		m_record.OnRspQryOrder(r, i, id, last);
	}
	// Atomic because the test body writes and reads these while the callback also reads and writes
	// them.
	std::atomic<COrvexFtdcUserApi *> api{nullptr};
	std::atomic<int> fromCallback{1};

private:
	CRecordingUserSpi &m_record;
};

class QueryFromCallbackTest : public OperationHarness
{
protected:
	// The harness registers this SPI instead of the recording one. Calls still reach `m_spi`
	// through the wrapper.
	COrvexFtdcUserSpi *Spi() override { return &m_hooked; }
	// Built from the base class's `m_spi`, which already exists when this derived member is
	// constructed.
	QueryFromCallbackSpi m_hooked{m_spi};
};

TEST_F(QueryFromCallbackTest, QueryFromTheLastCallbackOfAnAnswerIsAdmitted)
{
	// Set before the query goes out, so the answer's last callback can reach the API.
	m_hooked.api = Api();
	COrvexFtdcQryOrderField order;
	memset(&order, 0, sizeof(order));
	ASSERT_EQ(Api()->ReqQryOrder(&order, 1), 0);
	std::string record = FieldOf(CFTDOrderField::m_Describe, MemberFilledStruct(CFTDOrderField::m_Describe, 1));
	// Answers on series 4 with TID 0x8001 as a chain of two packages, the first holding one order
	// record and the second two. That yields three OnRspQryOrder calls, the third marked last.
	m_talk.SendChain(0, 4, 0x8001, {record, record + record}, 1);
	ASSERT_TRUE(WaitCalls("OnRspQryOrder", 3));
	// 0 is the trade query's return inside the callback. The slot was admitted while the answer's
	// last callback was still running.
	EXPECT_EQ(m_hooked.fromCallback.load(), 0);
	// The nested request must actually reach the front as a package with TID 0x8002.
	ASSERT_TRUE(m_front.WaitUntil([&] {
		for (const TFrontPackage &p : m_front.Received())
			if (p.header.TransactionId == 0x8002)
				return true;
		return false;
	}));
}

TEST_F(OperationCasesTest, MaintenancePasswordsGoOutAsWrittenAndAreNeverPrinted)
{
	// Captures standard output for the test, so the last check can search everything printed.
	CStdoutCapture out;
	const char *secret = "Pw#maint-77";
	COrvexFtdcTradingAccountPasswordField account;
	memset(&account, 0, sizeof(account));
	strcpy(account.BrokerID, "9999");
	strcpy(account.AccountID, "acc1");
	strcpy(account.Password, secret);
	COrvexFtdcBrokerUserPasswordField user;
	memset(&user, 0, sizeof(user));
	strcpy(user.BrokerID, "9999");
	strcpy(user.UserID, "u1");
	strcpy(user.Password, secret);
	COrvexFtdcReqUserLoginWithOTPField otp;
	memset(&otp, 0, sizeof(otp));
	strcpy(otp.Password, secret);
	strcpy(otp.OTPPassword, "otp-654321");
	size_t before = m_front.ReceivedCount();
	ASSERT_EQ(Api()->ReqUpdTradingAccountPassword(&account, 1), 0);
	ASSERT_EQ(Api()->ReqInsBrokerUserPassword(&user, 2), 0);
	ASSERT_EQ(Api()->ReqUserLoginWithOTP(&otp, 3), 0);
	ASSERT_TRUE(m_front.WaitForPackages(before + 3));
	std::vector<TFrontPackage> got = m_front.Received();
	for (size_t i = before; i < before + 3; i++)
		EXPECT_NE(got[i].body.find(std::string(secret) + '\0'), std::string::npos) << i;
	EXPECT_NE(got[before + 2].body.find(std::string("otp-654321") + '\0'), std::string::npos);
	// The answer to the password maintenance comes back as the front wrote it.
	std::vector<TUserSpiCall> calls;
	{
		size_t from = m_spi.CallCount();
		// Answers on series 1 with TID 0x60B3 and request id 1, echoing the account struct itself
		// as the record.
		Answer(1, 0x60B3, FieldOf(CFTDTradingAccountPasswordField::m_Describe,
					  std::string(reinterpret_cast<const char *>(&account), sizeof(account))), 1);
		calls = Sync(from);
	}
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].name, "OnRspUpdTradingAccountPassword");
	// The password the front returned must reach the callback unchanged.
	EXPECT_NE(calls[0].record.find(secret), std::string::npos);
	// The password appears nowhere in what the library printed during the sends and the answer.
	EXPECT_EQ(out.Text().find(secret), std::string::npos);
}

} // namespace
