// The demo front, orvex_frontd: a program a user runs by hand (tools/demo.sh runs it with the
// examples), built from the tests' fake front; a test fixture, not part of the libraries.
//
//   orvex_frontd [--port PORT] [--reconnect] [LOCATION_FILE]
//
// It listens on 127.0.0.1 (PORT, or a port the system picks), prints its location
// ("tcp://127.0.0.1:<port>") on standard output, also writes it to LOCATION_FILE when one is
// named, and serves until SIGINT or SIGTERM. It runs the API handshake with the test key of
// tests/keys, authenticates at once (app type '1'), logs in any user (trading day 20240105,
// session 77, 100 queries a second) and answers:
//   - settlement confirmation, instrument query (one instrument), order (a resting order's
//     return), cancellation (a cancelled order's return), order query (the last order),
//     logout, each as a front would;
//   - market-data subscription: the instruments echoed, then five ticks of each; the other
//     subscriptions (by exchange, quote requests, their cancellations): the records echoed;
//   - every other request of the operation table: its response TID, an empty last package
//     and the request id, so that no query is left waiting. The three login forms without an
//     answer of their own get none.
// With --reconnect it ends the first trading session when its logout arrives and the first
// market-data session after the second round of ticks, so that the examples show what they
// do at a reconnect.
#include <arpa/inet.h>
#include <errno.h>
#include <netinet/in.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <string>
#include <vector>

#include "ftddata/FtdData.h"
#include "ftddata/FtdPackageDefines.h"
#include "support/OperationRows.h"
#include "support/RecordWire.h"
#include "support/FakeFront.h"
#include "support/FrontConversation.h"

namespace {

const int kQueriesPerSecond = 100;
const int kTicksPerInstrument = 5;

// The subscriptions without ticks, request TID to response TID: their records come back.
const std::map<uint32_t, uint32_t> kEchoedSubscriptions = {
	{FTD_TID_ReqUnSubMarketData, FTD_TID_RspUnSubMarketData},
	{FTD_TID_ReqSubMarketDataByExchange, FTD_TID_RspSubMarketDataByExchange},
	{FTD_TID_ReqUnSubMarketDataByExchange, FTD_TID_RspUnSubMarketDataByExchange},
	{FTD_TID_ReqSubForQuoteRsp, FTD_TID_RspSubForQuoteRsp},
	{FTD_TID_ReqUnSubForQuoteRsp, FTD_TID_RspUnSubForQuoteRsp},
};

std::atomic<bool> g_stop(false);

void Stop(int)
{
	g_stop = true;
}

template <size_t N>
void Copy(char (&to)[N], const char *from)
{
	snprintf(to, N, "%s", from);
}

// The fields of a package body, each whole (id, length, bytes).
std::vector<std::string> Fields(const std::string &body)
{
	std::vector<std::string> fields;
	size_t at = 0;
	while (at + 4 <= body.size())
	{
		size_t length = (static_cast<unsigned char>(body[at + 2]) << 8) | static_cast<unsigned char>(body[at + 3]);
		if (at + 4 + length > body.size())
			break;
		fields.push_back(body.substr(at, 4 + length));
		at += 4 + length;
	}
	return fields;
}

// Request TID to response TID of every request of the operation table that has an answer.
std::map<uint32_t, uint32_t> ResponseTids()
{
	std::map<uint32_t, uint32_t> tids;
	for (const TOperationRow &row : OperationRows())
		if (row.answered)
			tids[row.tid] = row.rspTid;
	return tids;
}

class CDemoFront
{
public:
	CDemoFront(int port, bool reconnect)
		: m_front(port), m_talk(m_front, CFrontConversation::OWNER_LISTENS), m_reconnect(reconnect)
	{
		m_talk.SetChallenge("", "", '1');
		TLoginScript login;
		login.queryFreq = kQueriesPerSecond;
		m_talk.SetLogin(login);
		// A program started early on a fixed port gets these answers from its first package.
		m_front.Listen();
	}

	std::string Location() const { return m_front.GetLocation(); }

	void Serve()
	{
		size_t handled = 0;
		while (!g_stop)
		{
			m_front.WaitUntil([&] { return m_front.ReceivedCount() > handled || g_stop; }, 200);
			std::vector<TFrontPackage> received = m_front.Received();
			for (; handled < received.size(); ++handled)
				Answer(received[handled]);
		}
	}

private:
	void Answer(const TFrontPackage &p)
	{
		uint32_t id = p.header.RequestId;
		std::string ok = m_talk.RspInfo(0, "");
		switch (p.header.TransactionId)
		{
		case 0x4013:  // settlement confirmation
			m_talk.SendOnSeries(p.connection, 1, 0x4014, RecordWire(FirstRecord<CFTDSettlementInfoConfirmField>(p.body)) + ok, id);
			break;
		case 0x802E:  // instrument query
		{
			CFTDQryInstrumentField query = FirstRecord<CFTDQryInstrumentField>(p.body);
			CFTDInstrumentField instrument = {};
			Copy(instrument.InstrumentID, query.InstrumentID[0] ? query.InstrumentID : "rb2605");
			Copy(instrument.ExchangeID, "DEMO");
			instrument.PriceTick = 1;
			m_talk.SendOnSeries(p.connection, 4, 0x802F, RecordWire(instrument) + ok, id);
			break;
		}
		case 0x4000:  // order: accepted and resting
			SendOrder(p.connection, FirstRecord<CFTDInputOrderField>(p.body), 'R', "resting");
			break;
		case 0x4006:  // cancellation
		{
			CFTDInputOrderActionField action = FirstRecord<CFTDInputOrderActionField>(p.body);
			CFTDInputOrderField order = {};
			Copy(order.OrderRef, action.OrderRef);
			Copy(order.InstrumentID, action.InstrumentID);
			order.VolumeTotalOriginal = 1;
			SendOrder(p.connection, order, 'C', "cancelled");
			break;
		}
		case 0x8000:  // order query: the last order's state
		{
			std::string record = m_order.OrderRef[0] ? RecordWire(m_order) : std::string();
			m_talk.SendOnSeries(p.connection, 4, 0x8001, record + ok, id);
			break;
		}
		case 0x3002:  // logout
			if (m_reconnect && !m_droppedTrading)
			{
				m_droppedTrading = true;
				m_front.Drop(p.connection);
				break;
			}
			m_talk.SendOnSeries(p.connection, 0, 0x3003, RecordWire(FirstRecord<CFTDUserLogoutField>(p.body)) + ok, id);
			break;
		case FTD_TID_ReqSubMarketData:
			Echo(p, FTD_TID_RspSubMarketData);
			SendTicks(p);
			break;
		default:
		{
			auto subscription = kEchoedSubscriptions.find(p.header.TransactionId);
			if (subscription != kEchoedSubscriptions.end())
				Echo(p, subscription->second);
			else
				AnswerEmpty(p);
			break;
		}
		}
	}

	// A request of the table: its response TID, no record, on the series it came on.
	void AnswerEmpty(const TFrontPackage &p)
	{
		auto found = m_responseTids.find(p.header.TransactionId);
		if (found != m_responseTids.end())
			m_talk.SendOnSeries(p.connection, p.header.SequenceSeries, found->second, "", p.header.RequestId);
	}

	void SendOrder(int connection, const CFTDInputOrderField &input, char status, const char *message)
	{
		CFTDOrderField order = {};
		Copy(order.OrderRef, input.OrderRef);
		Copy(order.InstrumentID, input.InstrumentID);
		Copy(order.OrderSysID, "1");
		order.VolumeTotalOriginal = input.VolumeTotalOriginal;
		order.OrderStatus = status;
		Copy(order.StatusMsg, message);
		m_order = order;
		ResumePrivateFlow(connection);
		m_talk.SendOnSeries(connection, 2, 0xF001, RecordWire(order));
	}

	// The private flow goes on after what the client says it has counted.
	void ResumePrivateFlow(int connection)
	{
		if (connection < m_resumed)
			return;
		m_resumed = connection + 1;
		for (const TFrontLogin &login : m_talk.Logins())
			for (const auto &resume : login.resume)
				if (login.connection == connection && resume.first == 2 && resume.second >= 0)
					m_talk.SetNextNumber(connection, 2, static_cast<uint32_t>(resume.second) + 1);
	}

	// The request's records back with the response information, in as many packages as
	// they need.
	void Echo(const TFrontPackage &p, uint32_t tid)
	{
		std::string ok = m_talk.RspInfo(0, "");
		std::vector<std::string> bodies(1);
		for (const std::string &field : Fields(p.body))
		{
			if (bodies.back().size() + field.size() + ok.size() > static_cast<size_t>(FTDC_PACKAGE_MAX_SIZE))
				bodies.emplace_back();
			bodies.back() += field;
		}
		for (std::string &body : bodies)
			body += ok;
		m_talk.SendChain(p.connection, 0, tid, bodies, p.header.RequestId);
	}

	// Rounds of one tick per subscribed instrument.
	void SendTicks(const TFrontPackage &p)
	{
		std::vector<CFTDSpecificInstrumentField> instruments;
		for (const std::string &field : Fields(p.body))
			instruments.push_back(FirstRecord<CFTDSpecificInstrumentField>(field));
		for (int i = 0; i < kTicksPerInstrument; ++i)
		{
			for (const CFTDSpecificInstrumentField &instrument : instruments)
				m_talk.SendOnSeries(p.connection, 0, 0xF101, RecordWire(Tick(instrument.InstrumentID, i)));
			if (i == 1 && m_reconnect && !m_droppedMarketData)
			{
				m_droppedMarketData = true;
				m_front.Drop(p.connection);
				return;
			}
		}
	}

	static CFTDDepthMarketDataField Tick(const char *instrumentId, int i)
	{
		CFTDDepthMarketDataField tick = {};
		Copy(tick.InstrumentID, instrumentId);
		Copy(tick.UpdateTime, "09:30:00");
		tick.UpdateMillisec = 200 * i;
		tick.LastPrice = 3500 + i;
		tick.Volume = 10 * (i + 1);
		tick.BidPrice1 = 3499 + i;
		tick.BidVolume1 = 5;
		tick.AskPrice1 = 3501 + i;
		tick.AskVolume1 = 7;
		return tick;
	}

	CFakeFront m_front;
	CFrontConversation m_talk;
	const std::map<uint32_t, uint32_t> m_responseTids = ResponseTids();
	int m_resumed = 0;  // connections below this one have their private flow numbered
	bool m_reconnect;
	bool m_droppedTrading = false;
	bool m_droppedMarketData = false;
	CFTDOrderField m_order = {};  // the last order's state
};

struct TOptions
{
	int port = 0;
	bool reconnect = false;
	const char *locationFile = nullptr;
};

bool ParseOptions(int argc, char **argv, TOptions *options)
{
	for (int i = 1; i < argc; ++i)
	{
		if (strcmp(argv[i], "--reconnect") == 0)
		{
			options->reconnect = true;
		}
		else if (strcmp(argv[i], "--port") == 0 && i + 1 < argc)
		{
			char *end = nullptr;
			long port = strtol(argv[++i], &end, 10);
			if (*end != '\0' || port < 1 || port > 65535)
				return false;
			options->port = static_cast<int>(port);
		}
		else if (argv[i][0] != '-' && options->locationFile == nullptr)
		{
			options->locationFile = argv[i];
		}
		else
		{
			return false;
		}
	}
	return true;
}

// The listener of a busy port would stop the process with a fatal report: try it first.
bool PortIsFree(int port)
{
	int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	if (probe < 0)
		return false;
	int on = 1;
	setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<uint16_t>(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bool free = bind(probe, reinterpret_cast<sockaddr *>(&address), sizeof(address)) == 0;
	int error = errno;
	close(probe);
	if (!free)
		fprintf(stderr, "port %d: %s\n", port, strerror(error));
	return free;
}

bool WriteLocation(const char *path, const std::string &location)
{
	FILE *file = fopen(path, "w");
	if (file == nullptr)
	{
		perror(path);
		return false;
	}
	fprintf(file, "%s\n", location.c_str());
	return fclose(file) == 0;
}

}  // namespace

int main(int argc, char **argv)
{
	TOptions options;
	if (!ParseOptions(argc, argv, &options))
	{
		fprintf(stderr, "usage: %s [--port PORT] [--reconnect] [LOCATION_FILE]\n", argv[0]);
		return 2;
	}
	if (options.port != 0 && !PortIsFree(options.port))
		return 1;
	signal(SIGINT, Stop);
	signal(SIGTERM, Stop);
	CDemoFront front(options.port, options.reconnect);
	printf("listening at %s\n", front.Location().c_str());
	fflush(stdout);
	if (options.locationFile != nullptr && !WriteLocation(options.locationFile, front.Location()))
		return 1;
	front.Serve();
	return 0;
}
