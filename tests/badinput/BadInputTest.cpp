// Bad input from the program, case by case through the public interfaces: each case runs in
// a child process, which must end normally, with what the case saw as its last line and,
// where the library is to say something, that line printed. Locations that cannot be used,
// null records, and multicast joins whose socket steps fail.
#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "OrvexFtdcMdApi.h"
#include "OrvexFtdcTraderApi.h"
#include "OrvexFtdcUserApi.h"
#include "ftddata/FtdData.h"
#include "ftddata/FtdTotals.h"
#include "support/ChildProcess.h"
#include "support/FakeFront.h"
#include "support/FrontConversation.h"
#include "support/LoopbackListener.h"
#include "support/OperationRows.h"
#include "support/RecordWire.h"
#include "support/RecordedCalls.h"
#include "support/TempDir.h"
#include "support/TestNameServer.h"
#include "support/WaitFor.h"
#include "support/recorders/RecordingMdSpi.h"
#include "support/recorders/RecordingTraderSpi.h"
#include "support/recorders/RecordingUserSpi.h"
#include "utility/TestHooks.h"

namespace {

const char OUTCOME[] = "outcome: ";

struct TBadInputCase
{
	const char *name;
	std::function<std::string()> body;  // runs in the child; tells what it saw
	std::string outcome;                // what it must have seen
	std::string line;                   // a line the library prints; "" for none
	bool lineOnce;                      // exactly once, or at least once
};

// gtest names the case in its messages and test list by this.
void PrintTo(const TBadInputCase &c, std::ostream *out)
{
	*out << c.name;
}

// Whether a connection waits to be accepted: the location was tried.
bool HasPendingConnection(const LoopbackListener &listener)
{
	struct pollfd ready = {listener.fd, POLLIN, 0};
	return poll(&ready, 1, 0) == 1;
}

// A location that reaches the listener and is exactly length characters long (the TCP
// client does not look at the path).
std::string PaddedLocation(int port, size_t length)
{
	std::string location = "tcp://127.0.0.1:" + std::to_string(port) + "/";
	location.resize(length, 'p');
	return location;
}

// The transaction ids the front received from index first on, in ascending order (the
// dialog and query series may interleave).
std::string TidsFrom(CFakeFront &front, size_t first)
{
	std::vector<TFrontPackage> received = front.Received();
	std::vector<uint32_t> ids;
	for (size_t i = first; i < received.size(); i++)
		ids.push_back(received[i].header.TransactionId);
	std::sort(ids.begin(), ids.end());
	std::string tids;
	char text[16];
	for (uint32_t id : ids) {
		snprintf(text, sizeof(text), "%s0x%X", tids.empty() ? "" : " ", id);
		tids += text;
	}
	return tids;
}

// An order (dialog series, 0x4000) and a query (query series, 0x802A), sent last: once the
// front has both, it has everything sent before them; what it received since first is
// returned.
template <class TApi>
std::string SendMarkersAndCollect(TApi *api, CFakeFront &front, size_t first)
{
	COrvexFtdcInputOrderField order;
	memset(&order, 0, sizeof(order));
	COrvexFtdcQryExchangeField query;
	memset(&query, 0, sizeof(query));
	api->ReqOrderInsert(&order, 4242);
	api->ReqQryExchange(&query, 4243);
	front.WaitUntil([&] {
		bool orderIn = false;
		bool queryIn = false;
		for (const TFrontPackage &p : front.Received()) {
			orderIn = orderIn || p.header.TransactionId == 0x4000;
			queryIn = queryIn || p.header.TransactionId == 0x802A;
		}
		return orderIn && queryIn;
	}, 20000);
	return TidsFrom(front, first);
}

// A trading API connected to the front, Release at the end.
class CTraderUnderTest
{
public:
	typedef COrvexFtdcTraderApi Api;
	CTraderUnderTest(const std::function<void(COrvexFtdcTraderApi *)> &beforeInit)
	{
		api = COrvexFtdcTraderApi::CreateFtdcTraderApi(dir.Prefix().c_str());
		api->RegisterSpi(&spi);
		beforeInit(api);
		api->Init();
	}
	~CTraderUnderTest() { api->Release(); }
	bool Connected() { return WaitForCalls(spi, "OnFrontConnected"); }

	CTempDir dir;
	CRecordingTraderSpi spi;
	COrvexFtdcTraderApi *api;
};

// A market-data API over TCP alone, Release at the end.
class CMdUnderTest
{
public:
	typedef COrvexFtdcMdApi Api;
	CMdUnderTest(const std::function<void(COrvexFtdcMdApi *)> &beforeInit)
	{
		api = COrvexFtdcMdApi::CreateFtdcMdApi(dir.Prefix().c_str(), false, false);
		api->RegisterSpi(&spi);
		beforeInit(api);
		api->Init();
	}
	~CMdUnderTest() { api->Release(); }
	bool Connected() { return WaitForCalls(spi, "OnFrontConnected"); }

	CTempDir dir;
	CRecordingMdSpi spi;
	COrvexFtdcMdApi *api;
};

template <class TApi>
void Register(TApi *api, const std::string &location)
{
	std::string text = location;
	api->RegisterFront(&text[0]);
}

std::string ConnectedOutcome(bool connected, bool otherTried)
{
	return std::string(connected ? "connected" : "not connected") + (otherTried ? ", the other tried" : "");
}

// An ignored front next to a usable one: the session comes through the usable one, and the
// ignored one is never tried.
template <class TUnderTest = CTraderUnderTest>
std::string FrontBesideAnIgnoredOne(const std::function<std::string(int port)> &ignored)
{
	CFakeFront front;
	CFrontConversation talk(front);
	LoopbackListener other;
	TUnderTest user([&](typename TUnderTest::Api *api) {
		Register(api, ignored(other.port));
		Register(api, front.GetLocation());
	});
	bool connected = user.Connected();
	return ConnectedOutcome(connected, HasPendingConnection(other));
}

// A front of the scheme on the listener's port, beside a usable one.
template <class TUnderTest = CTraderUnderTest>
std::string FrontOfASchemeBesideAUsableOne(const std::string &scheme)
{
	return FrontBesideAnIgnoredOne<TUnderTest>(
		[&](int port) { return scheme + "://127.0.0.1:" + std::to_string(port); });
}

std::string OnlyAFrontOf1023Characters()
{
	CFakeFront front;
	CFrontConversation talk(front);
	CTraderUnderTest trader([&](COrvexFtdcTraderApi *api) { Register(api, PaddedLocation(front.GetPort(), 1023)); });
	return ConnectedOutcome(trader.Connected(), false);
}

template <class TUnderTest = CTraderUnderTest>
std::string NameServerBesideAFront(const std::string &nameServer)
{
	CFakeFront front;
	CFrontConversation talk(front);
	TUnderTest user([&](typename TUnderTest::Api *api) {
		std::string text = nameServer;
		api->RegisterNameServer(&text[0]);
		Register(api, front.GetLocation());
	});
	return ConnectedOutcome(user.Connected(), false);
}

// A name server that does not parse (or names no port) next to one that answers with the
// front: the answering one is asked, and its front connected.
std::string MalformedNameServerBesideAnAnsweringOne()
{
	CFakeFront front;
	CFrontConversation talk(front);
	TestNameServer nameServer({{TestNameServer::Reply(1, 1, {{"127.0.0.1", front.GetPort()}}), 0}});
	CTraderUnderTest trader([&](COrvexFtdcTraderApi *api) {
		std::string malformed = "tcp//127.0.0.1:1";
		api->RegisterNameServer(&malformed[0]);
		std::string usable = "tcp://127.0.0.1:" + std::to_string(nameServer.Port());
		api->RegisterNameServer(&usable[0]);
	});
	bool connected = trader.Connected();
	return std::string(nameServer.Requests().empty() ? "not asked, " : "asked, ") +
	       ConnectedOutcome(connected, false);
}

bool ResolveToLoopback(const char *, struct in_addr *address)
{
	address->s_addr = htonl(INADDR_LOOPBACK);
	return true;
}

// Market data over UDP, a front whose UDP location would be 73 characters long next to a
// usable front.
std::string UdpFrontWithALongUdpLocation()
{
	g_pHostResolver = ResolveToLoopback;
	CFakeFront front;
	CFrontConversation talk(front);
	LoopbackListener other;
	CTempDir dir;
	CRecordingMdSpi spi;
	COrvexFtdcMdApi *api = COrvexFtdcMdApi::CreateFtdcMdApi(dir.Prefix().c_str(), true, false);
	api->RegisterSpi(&spi);
	std::string longHost(60, 'h');
	std::string location = "tcp://" + longHost + ":" + std::to_string(other.port);
	api->RegisterFront(&location[0]);
	std::string usable = front.GetLocation();
	api->RegisterFront(&usable[0]);
	api->Init();
	bool connected = WaitForCalls(spi, "OnFrontConnected");
	std::string outcome = ConnectedOutcome(connected, HasPendingConnection(other));
	api->Release();
	return outcome;
}

// The requests of the user API outside the operation table.
const int HAND_WRITTEN_REQUESTS = 4;

// Every request of the user API with a null record: those of the operation table and those
// written by hand.
std::string EveryRequestWithANullRecord(COrvexFtdcUserApi *api)
{
	size_t refused = 0;
	size_t count = 0;
	for (const TOperationRow &row : OperationRows()) {
		count++;
		refused += row.callWithNull(api, 7) == -1;
	}
	int handWritten[] = {api->ReqAuthenticate(nullptr, 7), api->ReqUserLogin(nullptr, 7),
			     api->ReqUserPasswordUpdate(nullptr, 7), api->SubmitUserSystemInfo(nullptr)};
	static_assert(sizeof(handWritten) / sizeof(handWritten[0]) == HAND_WRITTEN_REQUESTS, "the count below");
	for (int result : handWritten) {
		count++;
		refused += result == -1;
	}
	return std::to_string(refused) + " of " + std::to_string(count) + " return -1";
}

std::string NullRecordsBeforeInitAndLoggedIn()
{
	CTempDir dir;
	CFakeFront front;
	CFrontConversation talk(front);
	CRecordingUserSpi spi;
	COrvexFtdcUserApi *api = COrvexFtdcUserApi::CreateFtdcUserApi(dir.Prefix().c_str(), false, false);
	api->RegisterSpi(&spi);
	std::string location = front.GetLocation();
	api->RegisterFront(&location[0]);
	std::string outcome = "before Init " + EveryRequestWithANullRecord(api);
	api->Init();
	WaitFor([&] { return CountCalls(spi, "OnFrontConnected") > 0; });
	COrvexFtdcReqUserLoginField login;
	memset(&login, 0, sizeof(login));
	strcpy(login.BrokerID, "9999");
	strcpy(login.UserID, "user01");
	api->ReqUserLogin(&login, 1);
	WaitFor([&] { return CountCalls(spi, "OnRspUserLogin") > 0; });
	size_t before = front.ReceivedCount();
	outcome += "; logged in " + EveryRequestWithANullRecord(api);
	outcome += "; sent: " + SendMarkersAndCollect(api, front, before);
	api->Release();
	return outcome;
}

// The trading API's own steps of the terminal information without a record (before Init,
// app type '4').
std::string TraderSystemInfoWithoutRecord()
{
	CTempDir dir;
	COrvexFtdcTraderApi *api = COrvexFtdcTraderApi::CreateFtdcTraderApi(dir.Prefix().c_str());
	std::string outcome = std::to_string(api->RegisterUserSystemInfo(nullptr)) + " " +
			      std::to_string(api->SubmitUserSystemInfo(nullptr));
	api->Release();
	return outcome;
}

// The login after an authentication that gave app type '1', whose step would collect this
// terminal's information for the login's user.
std::string TraderLoginWithoutRecordInAppType1()
{
	CFakeFront front;
	CFrontConversation talk(front);
	talk.SetChallenge("", "", '1');
	CTraderUnderTest trader([&](COrvexFtdcTraderApi *api) { Register(api, front.GetLocation()); });
	trader.Connected();
	COrvexFtdcReqAuthenticateField auth;
	memset(&auth, 0, sizeof(auth));
	strcpy(auth.BrokerID, "9999");
	strcpy(auth.UserID, "user01");
	trader.api->ReqAuthenticate(&auth, 1);
	WaitForCalls(trader.spi, "OnRspAuthenticate");
	size_t before = front.ReceivedCount();
	std::string outcome = std::to_string(trader.api->ReqUserLogin(nullptr, 2));
	return outcome + "; sent: " + SendMarkersAndCollect(trader.api, front, before);
}

std::string MdNsvcUserInfoWithoutRecord()
{
	CTempDir dir;
	COrvexFtdcMdApi *api = COrvexFtdcMdApi::CreateFtdcMdApi(dir.Prefix().c_str(), false, false);
	api->RegisterNsvcUserInfo(nullptr);
	api->Release();
	return "alive";
}

// Multicast market data: the front names a group, and every join's socket step fails.
std::atomic<int> g_failedSteps{0};

int FailingSocket(int, int, int)
{
	g_failedSteps++;
	errno = EMFILE;
	return -1;
}

int FailingNonBlocking(int fd, unsigned long request, ...)
{
	va_list args;
	va_start(args, request);
	void *argument = va_arg(args, void *);
	va_end(args);
	if (request != FIONBIO)
		return ioctl(fd, request, argument);
	g_failedSteps++;
	errno = EBADF;
	return -1;
}

std::string MulticastGroupWithFailingJoins()
{
	CTempDir dir;
	CFakeFront front;
	CFrontConversation talk(front);
	CRecordingMdSpi spi;
	COrvexFtdcMdApi *api = COrvexFtdcMdApi::CreateFtdcMdApi(dir.Prefix().c_str(), true, true);
	api->RegisterSpi(&spi);
	std::string location = front.GetLocation();
	api->RegisterFront(&location[0]);
	api->Init();
	WaitForCalls(spi, "OnFrontConnected");
	CFTDMulticastGroupInfoField group;
	memset(&group, 0, sizeof(group));
	strcpy(group.GroupIP, "239.255.42.99");
	group.GroupPort = 40123;
	strcpy(group.SourceIP, "127.0.0.1");
	talk.SendOnSeries(0, 0, 0x3012, RecordWire(group));
	// One interface after another, and after the last a pause of 5 s before the first again.
	bool again = WaitFor([] { return g_failedSteps.load() >= 2; });
	api->Release();
	return again ? "next interface tried" : "stopped trying";
}

const std::string IGNORED = "COrvexFtdcUserApiImplBase::";
// Every request refused, of every request: the table's and the hand-written ones.
const std::string EVERY_REQUEST_REFUSED =
	std::to_string(TOTAL_REQUESTS + HAND_WRITTEN_REQUESTS) + " of " + std::to_string(TOTAL_REQUESTS + HAND_WRITTEN_REQUESTS);
// Each ignored name server is named once, whatever the parse printed about it.
const std::string MALFORMED_NAME_SERVER = IGNORED + "RegisterNameServer: location \"";
const std::string NO_TRANSPORT = "\" ignored: no transport in this library for its scheme";
const std::string NOT_A_SESSION_SCHEME = "\" ignored: not a front's or a name server's scheme";
// An ignored front's line up to its port (that of a listener that must see no connection).
const std::string IGNORED_FRONT = IGNORED + "RegisterFront: location \"";

const TBadInputCase CASES[] = {
	{"EmptyFrontIsIgnored", [] { return FrontBesideAnIgnoredOne([](int) { return std::string(); }); },
	 "connected", IGNORED + "RegisterFront: location \"\" ignored: empty", true},
	{"EmptyNameServerIsIgnored", [] { return NameServerBesideAFront(""); }, "connected",
	 IGNORED + "RegisterNameServer: location \"\" ignored: empty", true},
	{"FrontOf1024CharactersIsIgnored",
	 [] { return FrontBesideAnIgnoredOne([](int port) { return PaddedLocation(port, 1024); }); }, "connected",
	 IGNORED + "RegisterFront: location \"tcp://127.0.0.1:", true},
	{"FrontOf1023CharactersIsUsed", OnlyAFrontOf1023Characters, "connected", "", true},
	{"NameServerWithoutTheSchemeSlashesIsIgnored", [] { return NameServerBesideAFront("tcp//127.0.0.1:1"); },
	 "connected", MALFORMED_NAME_SERVER + "tcp//127.0.0.1:1\"", true},
	{"NameServerWithoutAnySchemeIsIgnored", [] { return NameServerBesideAFront("127.0.0.1:1"); }, "connected",
	 MALFORMED_NAME_SERVER + "127.0.0.1:1\"", true},
	{"NameServerWithAPortAbove65535IsIgnored", [] { return NameServerBesideAFront("tcp://127.0.0.1:65536"); },
	 "connected", MALFORMED_NAME_SERVER + "tcp://127.0.0.1:65536\"", true},
	{"NameServerWithoutAPortIsIgnored", [] { return NameServerBesideAFront("tcp://127.0.0.1"); }, "connected",
	 MALFORMED_NAME_SERVER + "tcp://127.0.0.1\"", true},
	{"NameServerOfAnUnknownProxyTypeIsIgnored",
	 [] { return NameServerBesideAFront("socks6://127.0.0.1:1/127.0.0.1:1080"); }, "connected",
	 MALFORMED_NAME_SERVER + "socks6://127.0.0.1:1/127.0.0.1:1080\"", true},
	{"NameServerThroughAProxyWithoutAPortIsIgnored",
	 [] { return NameServerBesideAFront("socks5://127.0.0.1:1/u:secret@127.0.0.1"); }, "connected",
	 MALFORMED_NAME_SERVER + "socks5://127.0.0.1:1/u:***@127.0.0.1\"", true},
	{"NameServerOfAMistypedSchemeIsIgnored", [] { return NameServerBesideAFront("tpc://127.0.0.1:1"); },
	 "connected", MALFORMED_NAME_SERVER + "tpc://127.0.0.1:1" + NO_TRANSPORT, true},
	{"NameServerOfAnUnknownSchemeIsIgnored", [] { return NameServerBesideAFront("xyz://127.0.0.1:1"); },
	 "connected", MALFORMED_NAME_SERVER + "xyz://127.0.0.1:1" + NO_TRANSPORT, true},
	{"NameServerOfAnUpperCaseSchemeIsIgnored", [] { return NameServerBesideAFront("TCP://127.0.0.1:1"); },
	 "connected", MALFORMED_NAME_SERVER + "TCP://127.0.0.1:1" + NO_TRANSPORT, true},
	{"NameServerOfTheUdpSchemeIsIgnored", [] { return NameServerBesideAFront("udpp://127.0.0.1:1"); },
	 "connected", MALFORMED_NAME_SERVER + "udpp://127.0.0.1:1" + NOT_A_SESSION_SCHEME, true},
	{"MarketDataNameServerOfTheUdpSchemeIsIgnored",
	 [] { return NameServerBesideAFront<CMdUnderTest>("udpp://127.0.0.1:1"); }, "connected",
	 MALFORMED_NAME_SERVER + "udpp://127.0.0.1:1" + NOT_A_SESSION_SCHEME, true},
	{"MarketDataNameServerOverTlsIsIgnored",
	 [] { return NameServerBesideAFront<CMdUnderTest>("ssl://127.0.0.1:1"); }, "connected",
	 MALFORMED_NAME_SERVER + "ssl://127.0.0.1:1" + NO_TRANSPORT, true},
	{"FrontOfAMistypedSchemeIsIgnored", [] { return FrontOfASchemeBesideAUsableOne("tpc"); }, "connected",
	 IGNORED_FRONT + "tpc://127.0.0.1:", true},
	{"FrontOfAnUnknownSchemeIsIgnored", [] { return FrontOfASchemeBesideAUsableOne("xyz"); }, "connected",
	 IGNORED_FRONT + "xyz://127.0.0.1:", true},
	{"FrontOfAnUpperCaseSchemeIsIgnored", [] { return FrontOfASchemeBesideAUsableOne("TCP"); }, "connected",
	 IGNORED_FRONT + "TCP://127.0.0.1:", true},
	{"MarketDataFrontOverTlsIsIgnored", [] { return FrontOfASchemeBesideAUsableOne<CMdUnderTest>("ssl"); },
	 "connected", IGNORED_FRONT + "ssl://127.0.0.1:", true},
	{"FrontOfTheUdpSchemeIsIgnored", [] { return FrontOfASchemeBesideAUsableOne("udpp"); }, "connected",
	 IGNORED_FRONT + "udpp://127.0.0.1:", true},
	{"MarketDataFrontOfTheUdpSchemeIsIgnored", [] { return FrontOfASchemeBesideAUsableOne<CMdUnderTest>("udpp"); },
	 "connected", IGNORED_FRONT + "udpp://127.0.0.1:", true},
	{"FrontWithoutAPortIsIgnored",
	 [] { return FrontBesideAnIgnoredOne([](int) { return std::string("tcp://127.0.0.1"); }); }, "connected",
	 IGNORED_FRONT + "tcp://127.0.0.1\" ignored: malformed or without a port", true},
	{"MalformedNameServerLeavesAnAnsweringOneAsked", MalformedNameServerBesideAnAnsweringOne, "asked, connected",
	 MALFORMED_NAME_SERVER + "tcp//127.0.0.1:1\"", true},
	{"NameServerOf1024CharactersIsIgnored", [] { return NameServerBesideAFront(PaddedLocation(1, 1024)); },
	 "connected", IGNORED + "RegisterNameServer: location \"tcp://127.0.0.1:1/ppp", true},
	{"UdpFrontWhoseUdpLocationIsLongerThan63IsIgnored", UdpFrontWithALongUdpLocation, "connected",
	 IGNORED + "RegisterFront: location \"tcp://hhhhhhhhhh", true},
	{"NullRecordToEveryRequestReturnsMinus1AndSendsNothing", NullRecordsBeforeInitAndLoggedIn,
	 "before Init " + EVERY_REQUEST_REFUSED + " return -1; logged in " + EVERY_REQUEST_REFUSED +
		 " return -1; sent: 0x4000 0x802A",
	 "", true},
	{"NullTerminalInformationReturnsMinus1", TraderSystemInfoWithoutRecord, "-1 -1", "", true},
	{"NullLoginInAppType1ReturnsMinus1AndSendsNothing", TraderLoginWithoutRecordInAppType1, "-1; sent: 0x4000 0x802A", "",
	 true},
	{"NullNameServerUserIsIgnored", MdNsvcUserInfoWithoutRecord, "alive",
	 IGNORED + "RegisterNsvcUserInfo: no record, ignored", true},
	{"MulticastSocketFailureMovesToTheNextInterface",
	 [] {
		 g_pMulticastSocket = FailingSocket;
		 return MulticastGroupWithFailingJoins();
	 },
	 "next interface tried", "RuntimeError:Create Socket Failed in line 262 of file ", false},
	{"MulticastNonBlockingFailureMovesToTheNextInterface",
	 [] {
		 g_pMulticastIoctl = FailingNonBlocking;
		 return MulticastGroupWithFailingJoins();
	 },
	 "next interface tried", "RuntimeError:Can not set FIONBIO for socket in line 291 of file ", false},
};

size_t LinesStartingWith(const std::string &text, const std::string &start)
{
	size_t n = 0;
	size_t at = 0;
	while (at < text.size()) {
		size_t end = text.find('\n', at);
		if (end == std::string::npos)
			end = text.size();
		n += text.compare(at, start.size(), start) == 0;
		at = end + 1;
	}
	return n;
}

class BadInput : public ::testing::TestWithParam<TBadInputCase>
{
};

TEST_P(BadInput, LeavesTheProcessAliveWithItsOutcome)
{
	const TBadInputCase &c = GetParam();
	ChildResult r = RunInChild([&c] {
		std::string outcome = c.body();
		printf("\n%s%s\n", OUTCOME, outcome.c_str());
	});
	EXPECT_FALSE(r.Failed()) << (r.exited ? "exit status " : "signal ") << r.status << "\n" << r.out;
	size_t last = r.out.rfind(OUTCOME);
	ASSERT_NE(last, std::string::npos) << r.out;
	EXPECT_EQ(r.out.substr(last + strlen(OUTCOME)), c.outcome + "\n");
	if (c.line.empty())
		return;
	size_t lines = LinesStartingWith(r.out, c.line);
	if (c.lineOnce)
		EXPECT_EQ(lines, 1u) << r.out;
	else
		EXPECT_GE(lines, 1u) << r.out;
}

INSTANTIATE_TEST_SUITE_P(Cases, BadInput, ::testing::ValuesIn(CASES),
			 [](const ::testing::TestParamInfo<TBadInputCase> &param) { return std::string(param.param.name); });

} // namespace
