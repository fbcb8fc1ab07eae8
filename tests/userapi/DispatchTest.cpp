// The response dispatcher: every type it knows reaches its callback in its shape, shared
// TIDs go to the package that comes down, and unknown types reach nothing. Packages are
// built by hand and handed to HandleResponse on the test thread; no thread of the object
// runs.
#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "event/SelectReactor.h"
#include "support/TempDir.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "ftddata/FtdData.h"
#include "support/OperationRows.h"
#include "support/TextMembers.h"
#include "userapi/OrvexFtdcUserApiImpl.h"
#include "userapi/OrvexFtdcUserSubscriber.h"
#include "support/recorders/RecordingUserSpi.h"

namespace {

struct TDispatchCase
{
	uint32_t tid;
	EShape shape;
	const char *callback;
	const CFieldDescribe *describe;   // of the main record; null without one
	const char *record;
};

// The types the dispatcher knows: each request's answer, each answer without a request, and
// the types the object takes apart itself.
std::vector<TDispatchCase> DispatchCases()
{
	std::vector<TDispatchCase> cases;
	for (const TOperationRow &row : OperationRows())
		if (row.answered)
			cases.push_back({row.rspTid, RESPONSE, row.callback, row.deliveredField, row.delivered});
	for (const TAnswerRow &row : AnswerRows())
		cases.push_back({row.tid, row.shape, row.callback, row.field, row.record});
	return cases;
}

const std::vector<TDispatchCase> &Cases()
{
	static const std::vector<TDispatchCase> cases = DispatchCases();
	return cases;
}

const unsigned char CHAIN_LAST = 'L';
const unsigned char CHAIN_CONTINUED = 'C';

// Bytes that differ from record to record and member to member.
std::string Pattern(size_t length, int seed)
{
	std::string bytes(length, '\0');
	for (size_t i = 0; i < length; i++)
		bytes[i] = static_cast<char>((seed * 37 + static_cast<int>(i) * 11 + 1) & 0xFF);
	return bytes;
}

std::string RspInfoBody(int errorId, const char *message)
{
	CFTDRspInfoField info;
	memset(&info, 0, sizeof(info));
	info.ErrorID = errorId;
	strncpy(info.ErrorMsg, message, sizeof(info.ErrorMsg) - 1);
	std::string body(static_cast<size_t>(CFTDRspInfoField::m_Describe.m_nStreamSize), '\0');
	CFTDRspInfoField::m_Describe.StructToStream(reinterpret_cast<const char *>(&info), &body[0]);
	return body;
}

// The record a wire body decodes to, members only (padding is not part of a record), with
// every text member terminated within its width, as a program gets it.
bool SameMembers(const CFieldDescribe &describe, const std::string &delivered, const std::string &body)
{
	std::string expected(static_cast<size_t>(describe.m_nStructSize), '\0');
	describe.StreamToStruct(&expected[0], body.data(), static_cast<int>(body.size()));
	if (delivered.size() != expected.size())
		return false;
	for (int i = 0; i < describe.m_nTotalMember; i++) {
		const TMemberDesc &m = describe.m_MemberDesc[i];
		if (m.nType == MT_CHARS && m.nSize > 1)
			expected[static_cast<size_t>(m.nStructOffset + m.nSize - 1)] = '\0';
		if (memcmp(&delivered[static_cast<size_t>(m.nStructOffset)], &expected[static_cast<size_t>(m.nStructOffset)],
			   static_cast<size_t>(m.nSize)) != 0)
			return false;
	}
	return true;
}

class CPackageBuilder
{
public:
	CPackageBuilder(uint32_t tid, unsigned char chain, int requestId)
	{
		m_package.ConstructAllocate(FTDC_PACKAGE_MAX_SIZE, 1000);
		m_package.PreparePackage(tid, chain, 12);
		m_package.SetRequestId(static_cast<uint32_t>(requestId));
	}
	CPackageBuilder &Field(uint16_t fieldId, const std::string &body)
	{
		char *at = m_package.AllocField(fieldId, static_cast<uint16_t>(body.size()));
		EXPECT_NE(at, nullptr);
		if (at != nullptr)
			memcpy(at, body.data(), body.size());
		return *this;
	}
	CPackageBuilder &RspInfo(int errorId) { return Field(0x0000, RspInfoBody(errorId, "refused")); }
	CFTDCPackage *Get() { return &m_package; }

private:
	CFTDCPackage m_package;
};

class DispatchTest : public ::testing::Test
{
protected:
	DispatchTest()
	{
		m_api = new COrvexFtdcUserApiImpl(m_dir.Prefix().c_str(), new CSelectReactor, false, false);
		m_api->RegisterSpi(&m_spi);
	}
	~DispatchTest() override { m_api->Release(); }

	std::vector<TUserSpiCall> Dispatch(CPackageBuilder &package, unsigned short series = 1)
	{
		m_spi.Clear();
		m_api->HandleResponse(package.Get(), series);
		return m_spi.Calls();
	}

	CTempDir m_dir;
	CRecordingUserSpi m_spi;
	COrvexFtdcUserApiImpl *m_api;
};

// Three records, or as many of the big ones as fit beside two response informations and
// one other field (a field takes 4 header bytes; one byte of the body stays free).
size_t RecordsThatFit(size_t wire)
{
	const size_t room = FTDC_PACKAGE_MAX_SIZE - 1 - 2 * (4 + 85) - (4 + 6);
	return std::min<size_t>(3, room / (wire + 4));
}

bool UsesRspInfo(EShape shape)
{
	return shape == RESPONSE || shape == ERRRETURN;
}

bool HasMainRecord(EShape shape)
{
	return shape == RESPONSE || shape == RETURN || shape == ERRRETURN || shape == DEPTH;
}

// The names of the call's text members with no terminator inside their widths.
std::string UnterminatedTextsOf(const TUserSpiCall &call)
{
	std::string names;
	if (call.hasRecord) {
		const CFieldDescribe *describe = FindDescribe(call.recordType);
		if (describe == nullptr)
			return "(no record type " + call.recordType + ")";
		names = UnterminatedTexts(*describe, call.record.data());
	}
	if (call.hasRspInfo)
		names += UnterminatedTexts(CFTDRspInfoField::m_Describe, reinterpret_cast<const char *>(&call.rspInfo));
	return names;
}

} // namespace

// Up to three main records (as many as fit) with the response information before, between
// or after them, and a field of another type among them: one call per record, in order,
// each with the first response information; the last flag only on the last record of an
// 'L' package.
TEST_F(DispatchTest, EveryTypeReachesItsCallbackOncePerRecordInItsShape)
{
	const int requestId = 0x12345678;
	for (int layout = 0; layout < 3; layout++) {
		for (const TDispatchCase &c : Cases()) {
			if (!HasMainRecord(c.shape))
				continue;
			SCOPED_TRACE(std::string(c.callback) + " layout " + std::to_string(layout));
			const uint16_t fid = c.describe->m_FieldID;
			const size_t wire = static_cast<size_t>(c.describe->m_nStreamSize);
			const size_t records = RecordsThatFit(wire);
			CPackageBuilder package(c.tid, CHAIN_LAST, requestId);
			if (layout == 0)
				package.RspInfo(11);
			for (size_t i = 0; i < records; i++) {
				package.Field(fid, Pattern(wire, static_cast<int>(i) + 1));
				if (i == 0 && layout == 1)
					package.RspInfo(11);
				if (i == 0)
					package.Field(CFTDDisseminationField::m_Describe.m_FieldID, Pattern(6, 9));
			}
			if (layout == 2)
				package.RspInfo(11);
			package.RspInfo(22);

			std::vector<TUserSpiCall> calls = Dispatch(package);
			ASSERT_EQ(calls.size(), records);
			for (size_t i = 0; i < calls.size(); i++) {
				const TUserSpiCall &call = calls[i];
				EXPECT_EQ(call.name, c.callback);
				EXPECT_EQ(call.recordType, c.record);
				ASSERT_TRUE(call.hasRecord);
				EXPECT_TRUE(SameMembers(*c.describe, call.record, Pattern(wire, static_cast<int>(i) + 1)));
				EXPECT_EQ(call.hasRspInfo, UsesRspInfo(c.shape));
				if (call.hasRspInfo) {
					EXPECT_EQ(call.rspInfo.ErrorID, 11);
					EXPECT_STREQ(call.rspInfo.ErrorMsg, "refused");
				}
				EXPECT_EQ(call.requestId, c.shape == RESPONSE ? requestId : 0);
				EXPECT_EQ(call.isLast, c.shape == RESPONSE && i + 1 == records);
			}
		}
	}
}

TEST_F(DispatchTest, ResponsesOfAnUnfinishedChainAreNeverLast)
{
	for (const TDispatchCase &c : Cases()) {
		if (c.shape != RESPONSE)
			continue;
		SCOPED_TRACE(c.callback);
		const size_t wire = static_cast<size_t>(c.describe->m_nStreamSize);
		const size_t records = RecordsThatFit(wire);
		CPackageBuilder package(c.tid, CHAIN_CONTINUED, -7);
		for (size_t i = 0; i < records; i++)
			package.Field(c.describe->m_FieldID, Pattern(wire, static_cast<int>(i) + 1));
		std::vector<TUserSpiCall> calls = Dispatch(package);
		ASSERT_EQ(calls.size(), records);
		for (const TUserSpiCall &call : calls) {
			EXPECT_FALSE(call.isLast);
			EXPECT_FALSE(call.hasRspInfo);
			EXPECT_EQ(call.requestId, -7);
		}
	}
}

// Without a main record: a response or error return still gives one call with a null
// record (a response's last flag is true whatever the chain), a return gives none.
TEST_F(DispatchTest, PackagesWithoutAMainRecordGiveTheNullRecordCallOfTheirShape)
{
	for (bool withInfo : {false, true}) {
		for (const TDispatchCase &c : Cases()) {
			if (c.shape == BASE)
				continue;
			SCOPED_TRACE(std::string(c.callback) + (withInfo ? " with" : " without") + " response information");
			CPackageBuilder package(c.tid, CHAIN_CONTINUED, 77);
			if (withInfo)
				package.RspInfo(-3);
			std::vector<TUserSpiCall> calls = Dispatch(package);
			if (c.shape == RETURN || c.shape == DEPTH || c.shape == SILENT) {
				EXPECT_TRUE(calls.empty());
				continue;
			}
			ASSERT_EQ(calls.size(), 1u);
			EXPECT_EQ(calls[0].name, c.callback);
			EXPECT_FALSE(calls[0].hasRecord);
			EXPECT_EQ(calls[0].hasRspInfo, withInfo);
			if (withInfo) {
				EXPECT_EQ(calls[0].rspInfo.ErrorID, -3);
			}
			const bool withRequest = c.shape == RESPONSE || c.shape == ERROR;
			EXPECT_EQ(calls[0].requestId, withRequest ? 77 : 0);
			EXPECT_EQ(calls[0].isLast, withRequest);
		}
	}
}

TEST_F(DispatchTest, SharedTypesGoToThePackageThatComesDown)
{
	struct TShared
	{
		uint32_t tid;
		const char *callback;
		const CFieldDescribe *describe;
	} shared[] = {
		{0x8108, "OnRspQryParkedOrderAction", &CFTDParkedOrderActionField::m_Describe},
		{0x8109, "OnRspQryTradingNotice", &CFTDTradingNoticeField::m_Describe},
		{0x18038, "OnRtnOpenAccountByBank", &CFTDOpenAccountField::m_Describe},
		{0x18039, "OnRtnCancelAccountByBank", &CFTDCancelAccountField::m_Describe},
		{0x1803A, "OnRtnChangeAccountByBank", &CFTDChangeAccountField::m_Describe},
	};
	for (const TShared &s : shared) {
		SCOPED_TRACE(s.callback);
		CPackageBuilder package(s.tid, CHAIN_LAST, 5);
		package.Field(s.describe->m_FieldID, Pattern(static_cast<size_t>(s.describe->m_nStreamSize), 4));
		std::vector<TUserSpiCall> calls = Dispatch(package);
		ASSERT_EQ(calls.size(), 1u);
		EXPECT_EQ(calls[0].name, s.callback);
		EXPECT_TRUE(calls[0].hasRecord);
	}
}

TEST_F(DispatchTest, TypesWithoutACaseReachNothing)
{
	std::set<uint32_t> known;
	for (const TDispatchCase &c : Cases())
		known.insert(c.tid);
	// Neighbours of skipped answers, requests, the two login and handshake answers the
	// object takes apart itself, the 32-bit range, then a fixed pseudo-random spread.
	std::vector<uint32_t> unknown = {0x0002, 0x3026, 0x301A, 0x401E, 0x806A, 0x609F, 0x6281,
					 0x4000, 0x8000, 0x3000, 0x0000, 0xFFFF, 0x10001, 0x1853E, 0xFFFFFFFF};
	uint32_t x = 2463534242u;
	while (unknown.size() < 2000) {
		x ^= x << 13;
		x ^= x >> 17;
		x ^= x << 5;
		unknown.push_back(x % 3 == 0 ? x : x & 0x1FFFF);
	}
	for (uint32_t tid : unknown) {
		if (known.count(tid) != 0)
			continue;
		SCOPED_TRACE(tid);
		CPackageBuilder package(tid, CHAIN_LAST, 1);
		package.RspInfo(1).Field(CFTDInputOrderField::m_Describe.m_FieldID,
					 Pattern(static_cast<size_t>(CFTDInputOrderField::m_Describe.m_nStreamSize), 1));
		EXPECT_TRUE(Dispatch(package).empty());
	}
}

// RspInfo is ErrorID (int, big-endian) then ErrorMsg (81 characters): 85 wire bytes.
TEST_F(DispatchTest, ShortFieldsLeaveTheRestZeroAndLongFieldsAreCutToTheRecord)
{
	CPackageBuilder shortInfo(0x0001, CHAIN_LAST, 9);
	shortInfo.Field(0x0000, std::string("\x00\x00\x01\x02" "ab", 6));
	std::vector<TUserSpiCall> calls = Dispatch(shortInfo);
	ASSERT_EQ(calls.size(), 1u);
	ASSERT_TRUE(calls[0].hasRspInfo);
	EXPECT_EQ(calls[0].rspInfo.ErrorID, 0x0102);
	// ErrorMsg starts inside the field but does not end there: zero, like all after it.
	EXPECT_EQ(std::string(calls[0].rspInfo.ErrorMsg, sizeof(calls[0].rspInfo.ErrorMsg)),
		  std::string(sizeof(calls[0].rspInfo.ErrorMsg), '\0'));

	std::string longBody = std::string("\xFF\xFF\xFF\xFE", 4) + std::string(81, 'm') + "tail bytes";
	CPackageBuilder longInfo(0x0001, CHAIN_LAST, 9);
	longInfo.Field(0x0000, longBody);
	calls = Dispatch(longInfo);
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].rspInfo.ErrorID, -2);
	// A message filling its whole width is terminated within it.
	EXPECT_EQ(std::string(calls[0].rspInfo.ErrorMsg, 81), std::string(80, 'm') + '\0');

	// A main record: a ten-byte RspUserLogout field fills BrokerID (11) only in part.
	CPackageBuilder shortRecord(0x3003, CHAIN_LAST, 9);
	shortRecord.Field(CFTDUserLogoutField::m_Describe.m_FieldID, "0123456789");
	calls = Dispatch(shortRecord);
	ASSERT_EQ(calls.size(), 1u);
	ASSERT_TRUE(calls[0].hasRecord);
	COrvexFtdcUserLogoutField logout;
	memcpy(&logout, calls[0].record.data(), sizeof(logout));
	EXPECT_EQ(std::string(logout.BrokerID, sizeof(logout.BrokerID)), std::string(sizeof(logout.BrokerID), '\0'));
	EXPECT_EQ(std::string(logout.UserID, sizeof(logout.UserID)), std::string(sizeof(logout.UserID), '\0'));
}

TEST_F(DispatchTest, AFieldRunningPastThePackageEndsTheRecords)
{
	const CFieldDescribe &order = CFTDOrderField::m_Describe;
	const size_t wire = static_cast<size_t>(order.m_nStreamSize);
	CPackageBuilder package(0xF001, CHAIN_LAST, 0);
	package.Field(order.m_FieldID, Pattern(wire, 1)).Field(order.m_FieldID, Pattern(wire, 2));
	// Cut the second record's body short: its header now promises more than there is.
	package.Get()->Truncate(package.Get()->Length() - 1);
	std::vector<TUserSpiCall> calls = Dispatch(package);
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_TRUE(SameMembers(order, calls[0].record, Pattern(wire, 1)));
}

TEST_F(DispatchTest, WithoutACallbackObjectPackagesAreConsumedSilently)
{
	m_api->RegisterSpi(nullptr);
	for (const TDispatchCase &c : Cases()) {
		if (c.shape == BASE)
			continue;
		CPackageBuilder package(c.tid, CHAIN_LAST, 1);
		package.RspInfo(1);
		if (c.describe != nullptr)
			package.Field(c.describe->m_FieldID, Pattern(static_cast<size_t>(c.describe->m_nStreamSize), 1));
		m_api->HandleResponse(package.Get(), 1);
	}
	EXPECT_EQ(m_spi.CallCount(), 0u);
}

// The store keeps values near zero as zero; the callback sees the record as it came.
TEST_F(DispatchTest, DepthMarketDataUpdatesTheStoreAndDeliversTheRecordAsReceived)
{
	CFTDDepthMarketDataField depth;
	memset(&depth, 0, sizeof(depth));
	strcpy(depth.InstrumentID, "IF2412");
	depth.LastPrice = 5e-10;
	std::string body(static_cast<size_t>(CFTDDepthMarketDataField::m_Describe.m_nStreamSize), '\0');
	CFTDDepthMarketDataField::m_Describe.StructToStream(reinterpret_cast<const char *>(&depth), &body[0]);
	CPackageBuilder full(0xF101, CHAIN_LAST, 0);
	full.Field(CFTDDepthMarketDataField::m_Describe.m_FieldID, body);
	std::vector<TUserSpiCall> calls = Dispatch(full, 0);
	ASSERT_EQ(calls.size(), 1u);
	COrvexFtdcDepthMarketDataField received;
	memcpy(&received, calls[0].record.data(), sizeof(received));
	EXPECT_STREQ(received.InstrumentID, "IF2412");
	EXPECT_EQ(received.LastPrice, 5e-10);

	// A partial update of the same instrument delivers the stored record.
	CFTDMarketDataUpdateTimeField update;
	memset(&update, 0, sizeof(update));
	strcpy(update.InstrumentID, "IF2412");
	strcpy(update.UpdateTime, "09:30:01");
	std::string updateBody(static_cast<size_t>(CFTDMarketDataUpdateTimeField::m_Describe.m_nStreamSize), '\0');
	CFTDMarketDataUpdateTimeField::m_Describe.StructToStream(reinterpret_cast<const char *>(&update), &updateBody[0]);
	CPackageBuilder partial(0xF103, CHAIN_LAST, 0);
	partial.Field(CFTDMarketDataUpdateTimeField::m_Describe.m_FieldID, updateBody);
	calls = Dispatch(partial, 0);
	ASSERT_EQ(calls.size(), 1u);
	EXPECT_EQ(calls[0].name, "OnRtnDepthMarketData");
	COrvexFtdcDepthMarketDataField stored;
	memcpy(&stored, calls[0].record.data(), sizeof(stored));
	EXPECT_STREQ(stored.UpdateTime, "09:30:01");
	EXPECT_EQ(stored.LastPrice, 0.0);
}

TEST_F(DispatchTest, LoginPasswordAndAuthenticationAnswersGoToTheObjectsOwnHandlers)
{
	struct TAnswer
	{
		uint32_t tid;
		const char *callback;
	} answers[] = {{0x3001, "OnRspUserLogin"}, {0x300B, "OnRspUserPasswordUpdate"}, {0x3011, "OnRspAuthenticate"}};
	for (const TAnswer &answer : answers) {
		CPackageBuilder package(answer.tid, CHAIN_LAST, 3);
		package.RspInfo(8);
		std::vector<TUserSpiCall> calls = Dispatch(package);
		ASSERT_EQ(calls.size(), 1u) << answer.callback;
		EXPECT_EQ(calls[0].name, answer.callback);
		EXPECT_FALSE(calls[0].hasRecord);
		EXPECT_EQ(calls[0].rspInfo.ErrorID, 8);
		EXPECT_EQ(calls[0].requestId, 3);
	}

	// A dissemination moves the named flow's counter and makes no callback.
	CFTDDisseminationField dissemination;
	dissemination.SequenceSeries = 1;
	dissemination.SequenceNo = 5;
	std::string body(6, '\0');
	CFTDDisseminationField::m_Describe.StructToStream(reinterpret_cast<const char *>(&dissemination), &body[0]);
	CPackageBuilder package(0xF102, CHAIN_LAST, 0);
	package.Field(CFTDDisseminationField::m_Describe.m_FieldID, body);
	EXPECT_TRUE(Dispatch(package, 0).empty());
	EXPECT_EQ(m_api->GetSubscriber(1)->GetReceivedCount(), 5);
}

// A front may fill a text member to its full width; a program's strlen must still end
// inside the member. Every kind of record the dispatcher hands on (and the object's own
// handlers, and the depth store's merge of a partial update), each byte of it 'x'.
TEST_F(DispatchTest, FullWidthTextsReachTheProgramTerminatedWithinTheirWidths)
{
	struct TKind
	{
		uint32_t tid;
		std::string callback;
		std::vector<const CFieldDescribe *> records;
	};
	std::vector<TKind> kinds;
	for (const TDispatchCase &c : Cases()) {
		if (HasMainRecord(c.shape))
			kinds.push_back({c.tid, c.callback, {c.describe}});
		else if (c.shape == ERROR)
			kinds.push_back({c.tid, c.callback, {}});
	}
	kinds.push_back({0x3001, "OnRspUserLogin", {&CFTDRspUserLoginField::m_Describe}});
	kinds.push_back({0x300B, "OnRspUserPasswordUpdate", {&CFTDUserPasswordUpdateField::m_Describe}});
	kinds.push_back({0x3011, "OnRspAuthenticate", {&CFTDAuthenticationInfoField::m_Describe}});
	kinds.push_back({0xF103, "OnRtnDepthMarketData",
			 {&CFTDMarketDataUpdateTimeField::m_Describe, &CFTDMarketDataBaseField::m_Describe,
			  &CFTDMarketDataStaticField::m_Describe, &CFTDMarketDataLastMatchField::m_Describe,
			  &CFTDMarketDataBestPriceField::m_Describe, &CFTDMarketDataExchangeField::m_Describe,
			  &CFTDMarketDataAveragePriceField::m_Describe}});
	for (const TKind &kind : kinds) {
		SCOPED_TRACE(kind.callback);
		CPackageBuilder package(kind.tid, CHAIN_LAST, 1);
		for (const CFieldDescribe *describe : kind.records)
			package.Field(describe->m_FieldID, std::string(static_cast<size_t>(describe->m_nStreamSize), 'x'));
		package.Field(CFTDRspInfoField::m_Describe.m_FieldID,
			      std::string(static_cast<size_t>(CFTDRspInfoField::m_Describe.m_nStreamSize), 'x'));
		std::vector<TUserSpiCall> calls = Dispatch(package, 0);
		ASSERT_EQ(calls.size(), 1u);
		EXPECT_EQ(calls[0].name, kind.callback);
		EXPECT_EQ(calls[0].hasRecord, !kind.records.empty());
		EXPECT_EQ(UnterminatedTextsOf(calls[0]), "");
	}
}
