// The transports of each shared library as a program meets them at registration: the trading
// library carries TLS and takes an "ssl://" front or name server; the market-data library has
// no TLS transport and ignores them, with one line each, as both ignore a scheme that no
// transport carries. Each library is loaded by itself, so that its own factories answer.
#include <string>

#include <gtest/gtest.h>

#include "OrvexFtdcMdApi.h"
#include "OrvexFtdcTraderApi.h"
#include "support/LoadedLibrary.h"
#include "support/StdoutCapture.h"
#include "support/TempDir.h"

namespace {

typedef COrvexFtdcTraderApi *(*TCreateTraderApi)(const char *);
typedef COrvexFtdcMdApi *(*TCreateMdApi)(const char *, bool, bool);

const char kCreateTraderApi[] = "_ZN19COrvexFtdcTraderApi19CreateFtdcTraderApiEPKc";
const char kCreateMdApi[] = "_ZN15COrvexFtdcMdApi15CreateFtdcMdApiEPKcbb";

// What registering a TLS front and name server, then a front of an unknown scheme, prints.
template <class TApi>
std::string RegistrationLines(TApi *api)
{
	std::string tls = "ssl://127.0.0.1:1";
	std::string unknown = "xyz://127.0.0.1:1";
	CStdoutCapture capture;
	api->RegisterFront(&tls[0]);
	api->RegisterNameServer(&tls[0]);
	api->RegisterFront(&unknown[0]);
	return capture.Text();
}

const std::string UNKNOWN_FRONT = "COrvexFtdcUserApiImplBase::RegisterFront: location \"xyz://127.0.0.1:1\" "
				  "ignored: no transport in this library for its scheme\n";

TEST(LibraryTransports, TradingLibraryTakesTlsLocations)
{
	CLoadedLibrary trade(ORVEX_TRADE_LIBRARY);
	ASSERT_TRUE(trade.Loaded()) << dlerror();
	auto create = reinterpret_cast<TCreateTraderApi>(trade.Find(kCreateTraderApi));
	ASSERT_NE(nullptr, create);
	CTempDir dir;
	COrvexFtdcTraderApi *api = create(dir.Prefix().c_str());
	std::string lines = RegistrationLines(api);
	api->Release();
	EXPECT_EQ(UNKNOWN_FRONT, lines);
}

TEST(LibraryTransports, MarketDataLibraryIgnoresTlsLocationsWithALineEach)
{
	CLoadedLibrary quote(ORVEX_QUOTE_LIBRARY);
	ASSERT_TRUE(quote.Loaded()) << dlerror();
	auto create = reinterpret_cast<TCreateMdApi>(quote.Find(kCreateMdApi));
	ASSERT_NE(nullptr, create);
	CTempDir dir;
	COrvexFtdcMdApi *api = create(dir.Prefix().c_str(), false, false);
	std::string lines = RegistrationLines(api);
	api->Release();
	EXPECT_EQ("COrvexFtdcUserApiImplBase::RegisterFront: location \"ssl://127.0.0.1:1\" ignored: no "
		  "transport in this library for its scheme\n"
		  "COrvexFtdcUserApiImplBase::RegisterNameServer: location \"ssl://127.0.0.1:1\" ignored: no "
		  "transport in this library for its scheme\n" +
			  UNKNOWN_FRONT,
		  lines);
}

}  // namespace
