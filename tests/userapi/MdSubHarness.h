// Pieces of the market-data receiver tests: the user API side a receiver links to (its own
// store, store lock and callback object, and a record of the channel-ready notices), a
// callback object that records deliveries with their threads, and the UDP record texts
// written by hand from the record format.
#ifndef ORVEX_TESTS_USERAPI_MDSUBHARNESS_H
#define ORVEX_TESTS_USERAPI_MDSUBHARNESS_H

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <map>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "OrvexFtdcUserApi.h"
#include "support/ManualClock.h"
#include "userapi/UdpMDUserApiLink.h"

// The hand-moved clock, the default for every loop created while it lives (the login
// repetition, the reconnect delay and the join waits then pass only when told to).
class CHandClock : public CManualClock
{
public:
	CHandClock() : CManualClock(5000000ULL), m_scope(this) {}

private:
	CClockScope m_scope;
};

class CTestLink : public CUdpMDUserApiLink
{
public:
	COrvexFtdcUserSpi *GetSpi() const override { return spi.load(); }
	CSpinMutex &GetStoreLock() override { return storeLock; }
	COrvexTopicDepthMarketDataStorage &GetDepthStore() override { return store; }
	int NotifyMulticastChannelReady(CFTDMulticastGroupInfoField *group) override
	{
		std::lock_guard<std::mutex> guard(mutex);
		readyNotices.push_back(*group);
		return 0;
	}
	std::vector<CFTDMulticastGroupInfoField> ReadyNotices()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return readyNotices;
	}
	// A copy of the stored record of an instrument; false when none is stored.
	bool Stored(const char *instrument, CFTDDepthMarketDataField *record)
	{
		CLockGuard guard(storeLock);
		COrvexTopicDepthMarketDataField *found = store.Find(instrument);
		if (found != nullptr)
			*record = found->Data;
		return found != nullptr;
	}
	size_t StoredCount()
	{
		CLockGuard guard(storeLock);
		return store.GetCount();
	}

	std::atomic<COrvexFtdcUserSpi *> spi{nullptr};
	CSpinMutex storeLock;
	COrvexTopicDepthMarketDataStorage store;
	std::mutex mutex;
	std::vector<CFTDMulticastGroupInfoField> readyNotices;
};

class CRecordingMdSpi : public COrvexFtdcUserSpi
{
public:
	void OnRtnDepthMarketData(COrvexFtdcDepthMarketDataField *data) override
	{
		{
			std::lock_guard<std::mutex> guard(mutex);
			depth.push_back(*data);
			threads.push_back(std::this_thread::get_id());
		}
		if (onDepth)
			onDepth(*data);
	}
	void OnRtnForQuoteRsp(COrvexFtdcForQuoteRspField *data) override
	{
		std::lock_guard<std::mutex> guard(mutex);
		quotes.push_back(*data);
		threads.push_back(std::this_thread::get_id());
	}
	size_t DepthCount()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return depth.size();
	}
	size_t QuoteCount()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return quotes.size();
	}
	// Deliveries of one instrument so far.
	std::vector<COrvexFtdcDepthMarketDataField> DepthOf(const std::string &instrument)
	{
		std::lock_guard<std::mutex> guard(mutex);
		std::vector<COrvexFtdcDepthMarketDataField> found;
		for (const auto &record : depth)
			if (instrument == record.InstrumentID)
				found.push_back(record);
		return found;
	}
	std::vector<std::thread::id> Threads()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return threads;
	}

	std::function<void(const COrvexFtdcDepthMarketDataField &)> onDepth;
	std::mutex mutex;
	std::vector<COrvexFtdcDepthMarketDataField> depth;
	std::vector<COrvexFtdcForQuoteRspField> quotes;
	std::vector<std::thread::id> threads;
};

// The 26 fields of a depth record in wire order. A record is 0x60, each field followed by
// '^', then '~'; an unset price is the single byte 0xFF.
inline const std::vector<std::string> &DepthFieldNames()
{
	static const std::vector<std::string> names = {
		"seq", "InstrumentID", "LastPrice", "PreSettlementPrice", "PreClosePrice", "PreOpenInterest",
		"OpenPrice", "HighestPrice", "LowestPrice", "Volume", "Turnover", "OpenInterest", "ClosePrice",
		"SettlementPrice", "UpdateTime", "UpdateMillisec", "BidPrice1", "BidVolume1", "AskPrice1",
		"AskVolume1", "ExchangeID", "UpperLimitPrice", "LowerLimitPrice", "PreDelta", "CurrDelta",
		"ActionDay"};
	return names;
}

// Fields not given are sent unset (prices), 0 (numbers) or empty (texts).
inline std::string DepthRecord(const std::map<std::string, std::string> &fields)
{
	static const std::map<std::string, std::string> plain = {
		{"seq", "1"}, {"Volume", "0"}, {"UpdateMillisec", "0"}, {"BidVolume1", "0"}, {"AskVolume1", "0"},
		{"InstrumentID", ""}, {"UpdateTime", ""}, {"ExchangeID", ""}, {"ActionDay", ""}};
	std::string text = "`";
	for (const std::string &name : DepthFieldNames()) {
		auto given = fields.find(name);
		auto fixed = plain.find(name);
		if (given != fields.end())
			text += given->second;
		else if (fixed != plain.end())
			text += fixed->second;
		else
			text += "\xFF";
		text += "^";
	}
	return text + "~";
}

// '#', TradingDay, InstrumentID, ForQuoteSysID, ForQuoteTime, ActionDay, ExchangeID, '~'.
inline std::string QuoteRecord(const std::string &instrument, const std::string &exchange)
{
	return "#20260105^" + instrument + "^FQ1^09:30:00^20260105^" + exchange + "^~";
}

// The devices holding a membership of the group, from /proc/net/igmp of this namespace.
inline std::vector<std::string> MemberDevices(const std::string &group)
{
	char hex[9];
	snprintf(hex, sizeof(hex), "%08X", inet_addr(group.c_str()));
	std::vector<std::string> devices;
	std::ifstream igmp("/proc/net/igmp");
	std::string line;
	std::string device;
	while (std::getline(igmp, line)) {
		if (line.empty())
			continue;
		std::istringstream words(line);
		if (line[0] != '\t' && line[0] != ' ') {
			std::string index;
			words >> index >> device;
			continue;
		}
		std::string first;
		words >> first;
		if (first == hex)
			devices.push_back(device);
	}
	return devices;
}

inline bool IsMember(const std::string &group, const std::string &device)
{
	for (const std::string &d : MemberDevices(group))
		if (d == device)
			return true;
	return false;
}

#endif
