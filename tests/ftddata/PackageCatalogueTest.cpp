// The package catalogue: its totals, its regularities and the TID map built at load.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ftddata/FtdData.h"
#include "ftddata/FtdPackageDefines.h"
#include "ftddata/FtdTotals.h"

namespace {

// An owning copy of a row, holding the name as std::string.
struct CatalogueEntry
{
	std::string name;
	unsigned int tid;
	const TFieldUse *uses;
	int useCount;
};

// A plain aggregate, so the macro below can build a constant array of rows.
struct TCatalogueRow
{
	const char *name;
	unsigned int tid;
	const TFieldUse *uses;
	int useCount;
};

// FTD_PACKAGE(Name, Tid) becomes {"Name", Tid, FTDNameFieldUse, count}. The count comes from
// sizeof, which works only because the named array is in scope with its full array type.
#define FTD_PACKAGE(Name, Tid) \
	{#Name, Tid, FTD##Name##FieldUse, static_cast<int>(sizeof(FTD##Name##FieldUse) / sizeof(TFieldUse))},
const TCatalogueRow CATALOGUE[] = {
#include "ftddata/FtdPackageList.inc"
};
#undef FTD_PACKAGE

// Keeps the include's row order, which the first test matches index by index against
// FTDPackageDefines.
std::vector<CatalogueEntry> Catalogue()
{
	std::vector<CatalogueEntry> entries;
	for (const TCatalogueRow &row : CATALOGUE)
		entries.push_back({row.name, row.tid, row.uses, row.useCount});
	return entries;
}

// compare returns 0 only when the first strlen(prefix) characters equal the prefix. A string
// shorter than the prefix compares unequal.
bool StartsWith(const std::string &s, const char *prefix)
{
	return s.compare(0, strlen(prefix), prefix) == 0;
}

}  // namespace

// Beyond matching order, the set of use arrays must have one element per package, so no two
// definitions share an array. The first definition is Nop's.
TEST(FtdCatalogue, DefinitionsFollowTheNamedArraysInOrder)
{
	std::vector<CatalogueEntry> entries = Catalogue();
	ASSERT_EQ(entries.size(), static_cast<size_t>(TOTAL_PACKAGES));
	ASSERT_EQ(FTD_PACKAGE_DEFINE_COUNT, TOTAL_PACKAGES);
	std::set<const TFieldUse *> arrays;
	for (int i = 0; i < FTD_PACKAGE_DEFINE_COUNT; i++) {
		const TPackageDefine &d = FTDPackageDefines[i];
		EXPECT_EQ(d.nTID, entries[i].tid) << entries[i].name;
		EXPECT_EQ(d.pFieldUse, entries[i].uses) << entries[i].name;
		EXPECT_EQ(d.nFieldUseCount, entries[i].useCount) << entries[i].name;
		arrays.insert(d.pFieldUse);
	}
	EXPECT_EQ(arrays.size(), static_cast<size_t>(TOTAL_PACKAGES));
	EXPECT_EQ(FTD_TID_ReqOrderInsert, 0x4000u);
	EXPECT_EQ(FTDPackageDefines[0].pFieldUse, FTDNopFieldUse);
}

// Names are grouped by TID in catalogue order. The map has one key per distinct TID, and only five
// keys may hold two names.
TEST(FtdCatalogue, HasItsTidsWithFiveNamingTwoPackages)
{
	std::map<unsigned int, std::vector<std::string>> byTid;
	for (const CatalogueEntry &e : Catalogue())
		byTid[e.tid].push_back(e.name);
	EXPECT_EQ(byTid.size(), static_cast<size_t>(TOTAL_PACKAGE_TIDS));
	std::map<unsigned int, std::vector<std::string>> shared;
	for (const auto &t : byTid) {
		if (t.second.size() > 1)
			shared.insert(t);
	}
	const std::map<unsigned int, std::vector<std::string>> expected = {
		{0x8108, {"RspQryParkedOrderAction", "ReqQryTradingNotice"}},
		{0x8109, {"RspQryTradingNotice", "ReqQryBrokerTradingParams"}},
		{0x18038, {"NotifyFromBankToFutureByFuture", "RtnOpenAccountByBank"}},
		{0x18039, {"NotifyFromFutureToBankByFuture", "RtnCancelAccountByBank"}},
		{0x1803A, {"NotifyRepealFromBankToFutureByFuture", "RtnChangeAccountByBank"}},
	};
	EXPECT_EQ(shared, expected);
}

// Packages are counted by their number of uses, and uses by their (min, max) occurrence range;
// only the four listed ranges may appear. Each use's nFieldID must mirror its describer's ID, and
// RspInfo, wherever it is used, must be the last use.
TEST(FtdCatalogue, FieldUseCountsAndOccurrenceRanges)
{
	std::map<int, int> perPackage;
	std::map<std::pair<int, int>, int> ranges;
	std::set<const CFieldDescribe *> named;
	int uses = 0, withRspInfo = 0;
	for (int i = 0; i < FTD_PACKAGE_DEFINE_COUNT; i++) {
		const TPackageDefine &d = FTDPackageDefines[i];
		perPackage[d.nFieldUseCount]++;
		for (int j = 0; j < d.nFieldUseCount; j++) {
			const TFieldUse &u = d.pFieldUse[j];
			uses++;
			ranges[{u.nMinOccur, u.nMaxOccur}]++;
			named.insert(u.pFieldDescribe);
			EXPECT_EQ(u.nFieldID, u.pFieldDescribe->m_FieldID);
			if (u.pFieldDescribe == &CFTDRspInfoField::m_Describe) {
				withRspInfo++;
				EXPECT_EQ(j, d.nFieldUseCount - 1) << "RspInfo not last in 0x" << std::hex << d.nTID;
			}
		}
	}
	EXPECT_EQ(perPackage, (std::map<int, int>{
				      {1, TOTAL_PACKAGES_OF_ONE_RECORD}, {2, TOTAL_PACKAGES_OF_TWO_RECORDS}, {11, 1}}));
	EXPECT_EQ(uses, TOTAL_FIELD_USES_ONCE + TOTAL_FIELD_USES_ANY + TOTAL_FIELD_USES_SOME + TOTAL_FIELD_USES_OPTIONAL);
	EXPECT_EQ(ranges, (std::map<std::pair<int, int>, int>{{{1, 1}, TOTAL_FIELD_USES_ONCE},
								{{0, 1000}, TOTAL_FIELD_USES_ANY},
								{{1, 1000}, TOTAL_FIELD_USES_SOME},
								{{0, 1}, TOTAL_FIELD_USES_OPTIONAL}}));
	EXPECT_EQ(named.size(), static_cast<size_t>(TOTAL_RECORDS_IN_PACKAGES));
	EXPECT_EQ(withRspInfo, TOTAL_PACKAGES_WITH_RSPINFO);
}

// Each name is counted under the first known prefix it starts with. A name matching none is
// counted under its full name, as with "Nop".
TEST(FtdCatalogue, NamePrefixesAndAnswerNumbers)
{
	std::vector<CatalogueEntry> entries = Catalogue();
	std::map<std::string, int> prefixes;
	std::map<std::string, unsigned int> tidOf;
	for (const CatalogueEntry &e : entries) {
		tidOf[e.name] = e.tid;
		const char *known[] = {"ErrRtn", "IntlRtn", "Notify", "Ntf", "Req", "Rsp", "Rtn"};
		std::string prefix = e.name;
		for (const char *p : known) {
			if (StartsWith(e.name, p)) {
				prefix = p;
				break;
			}
		}
		prefixes[prefix]++;
	}
	EXPECT_EQ(prefixes, (std::map<std::string, int>{{"Req", TOTAL_REQUEST_PACKAGES},
							{"Rsp", TOTAL_RESPONSE_PACKAGES},
							{"Rtn", 34},
							{"ErrRtn", 25},
							{"Ntf", 4},
							{"Notify", 22},
							{"IntlRtn", 2},
							{"Nop", 1},
							{"SubmitUserSystemInfo", 1},
							{"DepositResultInform", 1}}));

	std::map<std::string, std::string> others;
	int plusOne = 0;
	for (const CatalogueEntry &e : entries) {
		if (!StartsWith(e.name, "Req"))
			continue;
		// A request pairs with the response of the same suffix. For example, a Req at 0x4015
		// counts only if its Rsp twin is 0x4016. Any other answer TID is recorded in hex, and a
		// missing twin is recorded as "none".
		auto answer = tidOf.find("Rsp" + e.name.substr(3));
		if (answer != tidOf.end() && answer->second == e.tid + 1) {
			plusOne++;
		} else {
			// Sixteen bytes hold "0x", up to eight hex digits and the terminator.
			char text[16];
			snprintf(text, sizeof(text), "0x%X", answer == tidOf.end() ? 0 : answer->second);
			others[e.name] = answer == tidOf.end() ? "none" : text;
		}
	}
	EXPECT_EQ(plusOne, TOTAL_REQUESTS_ANSWERED_NEXT);
	EXPECT_EQ(others, (std::map<std::string, std::string>{
				  {"ReqUserLogin2", "0x301A"},
				  {"ReqUserPasswordUpdate2", "none"},
				  {"ReqUserLoginWithCaptcha", "none"},
				  {"ReqUserLoginWithText", "none"},
				  {"ReqUserLoginWithOTP", "none"},
				  {"ReqRemoveParkedOrder", "0x401F"},
				  {"ReqDelPositionProfitAlgorithm", "0x60A0"},
				  {"ReqInsInvestorWithdrawAlgorithm", "0x60F0"},
				  {"ReqUpdInstrumentMarginRateUL", "0x628A"},
				  {"ReqQryErrOrder", "0x8070"}}));
	EXPECT_EQ(tidOf["RspError"], 0x0001u);
}

// A few packages are checked by shape; the element counts again come from sizeof of the named
// arrays.
TEST(FtdCatalogue, ShapesOfSomePackages)
{
	ASSERT_EQ(sizeof(FTDRspErrorFieldUse) / sizeof(TFieldUse), 1u);
	EXPECT_EQ(FTDRspErrorFieldUse[0].pFieldDescribe, &CFTDRspInfoField::m_Describe);

	// Eleven market-data parts; only the update time must be there.
	ASSERT_EQ(sizeof(FTDIntlRtnDepthMarketDataFieldUse) / sizeof(TFieldUse), 11u);
	int required = 0;
	for (const TFieldUse &u : FTDIntlRtnDepthMarketDataFieldUse) {
		if (u.nMinOccur == 1) {
			required++;
			EXPECT_EQ(u.pFieldDescribe, &CFTDMarketDataUpdateTimeField::m_Describe);
		} else {
			EXPECT_EQ(u.nMinOccur, 0);
		}
		EXPECT_EQ(u.nMaxOccur, 1);
	}
	EXPECT_EQ(required, 1);
	EXPECT_EQ(FTDIntlRtnDepthMarketDataFieldUse[0].pFieldDescribe, &CFTDMarketDataBaseField::m_Describe);
	EXPECT_EQ(FTDIntlRtnDepthMarketDataFieldUse[10].pFieldDescribe,
		  &CFTDMarketDataExchangeField::m_Describe);

	EXPECT_EQ(FTDRspGenUserCaptchaFieldUse[0].nMinOccur, 0);
	EXPECT_EQ(FTDRspGenUserCaptchaFieldUse[0].nMaxOccur, 1);
	ASSERT_EQ(sizeof(FTDRspUserLogin2FieldUse) / sizeof(TFieldUse), 1u);
	EXPECT_EQ(FTDRspUserLogin2FieldUse[0].pFieldDescribe, &CFTDRspUserLoginField::m_Describe);
	ASSERT_EQ(sizeof(FTDReqTransferBankToFutureFieldUse) / sizeof(TFieldUse), 2u);
	EXPECT_EQ(FTDReqTransferBankToFutureFieldUse[0].pFieldDescribe,
		  &CFTDTransferHeaderField::m_Describe);
	EXPECT_EQ(FTD_TID_ReqTransferBankToFuture, 0x4015u);
	EXPECT_EQ(FTDReqSubMarketDataFieldUse[0].nMaxOccur, FTD_ANY_OCCURRENCES);
}

// The count includes both packages of each shared TID. The bucket index is the TID mod 53; for
// example, 0x8108 = 33032 lands in bucket 13.
TEST(FtdCatalogue, MapFindsEveryTidAndTheLaterOfTwoEntries)
{
	EXPECT_EQ(g_FTDCPackageDefineMap.GetCount(), TOTAL_PACKAGES);
	// 53 buckets keyed by the TID itself.
	std::vector<int> bucketLength(53, 0);
	for (int i = 0; i < FTD_PACKAGE_DEFINE_COUNT; i++)
		bucketLength[FTDPackageDefines[i].nTID % 53]++;
	EXPECT_EQ(*std::min_element(bucketLength.begin(), bucketLength.end()), 10);
	EXPECT_EQ(*std::max_element(bucketLength.begin(), bucketLength.end()), 19);
	int walked = 0;
	for (auto it = g_FTDCPackageDefineMap.Begin(); !it.IsEnd(); ++it)
		walked++;
	EXPECT_EQ(walked, TOTAL_PACKAGES);

	// A later index overwrites an earlier one, so for each shared TID this keeps the later
	// package, which Find must return.
	std::map<unsigned int, const TPackageDefine *> last;
	for (int i = 0; i < FTD_PACKAGE_DEFINE_COUNT; i++)
		last[FTDPackageDefines[i].nTID] = &FTDPackageDefines[i];
	for (const auto &t : last) {
		const TPackageDefine *const *found = g_FTDCPackageDefineMap.Find(t.first);
		ASSERT_NE(found, nullptr) << std::hex << t.first;
		EXPECT_EQ(*found, t.second) << std::hex << t.first;
	}
	EXPECT_EQ((*g_FTDCPackageDefineMap.Find(0x8108))->pFieldUse, FTDReqQryTradingNoticeFieldUse);
	EXPECT_EQ((*g_FTDCPackageDefineMap.Find(0x8109))->pFieldUse, FTDReqQryBrokerTradingParamsFieldUse);
	EXPECT_EQ((*g_FTDCPackageDefineMap.Find(0x18038))->pFieldUse, FTDRtnOpenAccountByBankFieldUse);
	EXPECT_EQ((*g_FTDCPackageDefineMap.Find(0x18039))->pFieldUse, FTDRtnCancelAccountByBankFieldUse);
	EXPECT_EQ((*g_FTDCPackageDefineMap.Find(0x1803A))->pFieldUse, FTDRtnChangeAccountByBankFieldUse);
	EXPECT_EQ(g_FTDCPackageDefineMap.Find(0x0002), nullptr);
	// 0x0002 + 53 falls in the same bucket as 0x0002 and must be absent too.
	EXPECT_EQ(g_FTDCPackageDefineMap.Find(0x0002 + 53), nullptr);
}

TEST(FtdCatalogue, MapKeepsBothEntriesOfARepeatedKey)
{
	// Only the TID matters here. 7 and 60 collide in one bucket, and two entries share key 7.
	TPackageDefine a = {7, 0, nullptr}, b = {7, 0, nullptr}, c = {60, 0, nullptr};
	CFTDCPackageDefineMap map;
	EXPECT_EQ(map.Find(7), nullptr);
	map.Insert(7, &a);
	map.Insert(60, &c);  // 60 mod 53 = 7: same bucket
	map.Insert(7, &b);
	// The count includes both entries stored under key 7.
	EXPECT_EQ(map.GetCount(), 3);
	EXPECT_EQ(*map.Find(7), &b);
	EXPECT_EQ(*map.Find(60), &c);
	map.Erase(7); // the older entry was kept behind the newer one
	EXPECT_EQ(*map.Find(7), &a);
}
