// The front of the facade benchmarks, a program of its own so that the benchmark programs
// link only the shared libraries: the tests' fake front on loopback, driven over the control
// socket on descriptor 3 by 8-byte commands (an op byte and a 32-bit index) and answering
// 8-byte values: its port first, then 0 ("ready") once the client's login is answered and
// its own hook is in place. It answers the market-data subscription, writes
// prepared 0xF101 frames on the client's connection or on a plain TCP connection, each
// stamped just before its write (and may then keep its CPU busy for a while, as a busy
// neighbour of the client would), and stamps each order insertion as it arrives, on any
// connection; it hands out the client's first order as a frame for a plain connection.
// Its UDP side (the tests' fake UDP front on the same port number) answers the UDP login and
// sends depth records, stamped just before each sendto, to the client's UDP port or from the
// same socket to a plain UDP receiver. With "--answer-orders" it only answers every order
// insertion.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <mutex>
#include <string>
#include <vector>

#include "channelprotocol/Session.h"
#include "ftdcprotocol/FTDCSession.h"
#include "ftddata/FtdData.h"
#include "ftddata/FtdPackageDefines.h"
#include "network/Channel.h"
#include "support/FTDCWire.h"
#include "support/FakeFront.h"
#include "support/FakeUdpFront.h"
#include "support/FrontConversation.h"
#include "support/RecordWire.h"

namespace {

const int kControl = 3;
const int kFrameVariants = 64;

int64_t Now()
{
	timespec ts;
	clock_gettime(CLOCK_MONOTONIC, &ts);
	return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

void Reply(int64_t value)
{
	if (write(kControl, &value, sizeof(value)) != sizeof(value))
		_exit(1);
}

void NoDelay(int fd)
{
	int on = 1;
	setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
}

template <size_t N>
void Copy(char (&to)[N], const char *from)
{
	snprintf(to, N, "%s", from);
}

// Ticks of one instrument whose price and volume move from one frame to the next.
std::vector<std::string> TickFrames(const char *instrument)
{
	std::vector<std::string> frames;
	for (int i = 0; i < kFrameVariants; ++i)
	{
		CFTDDepthMarketDataField tick = {};
		Copy(tick.TradingDay, "20240105");
		Copy(tick.InstrumentID, instrument);
		Copy(tick.ExchangeID, "DEMO");
		Copy(tick.UpdateTime, "09:30:00");
		tick.UpdateMillisec = 500 * (i % 2);
		tick.LastPrice = 3500 + i;
		tick.Volume = 10 * (i + 1);
		tick.Turnover = tick.LastPrice * tick.Volume;
		tick.OpenInterest = 1000 + i;
		tick.BidPrice1 = tick.LastPrice - 1;
		tick.BidVolume1 = 5 + i;
		tick.AskPrice1 = tick.LastPrice + 1;
		tick.AskVolume1 = 7 + i;
		TWireHeader header;
		header.tid = FTD_TID_RtnDepthMarketData;
		header.fieldCount = 1;
		frames.push_back(FTDCWire::Frame(header, RecordWire(tick)));
	}
	return frames;
}

// The same ticks as depth records of the UDP feed.
std::vector<std::string> UdpTickRecords(const char *instrument)
{
	std::vector<std::string> records;
	for (int i = 0; i < kFrameVariants; ++i)
	{
		char text[512];
		int price = 3500 + i;
		int volume = 10 * (i + 1);
		snprintf(text, sizeof(text),
			"`%d^%s^%d.000^3490.000^3488.000^1000.000^3495.000^3510.000^3480.000^%d^%d.000^%d.000^\xFF^\xFF^"
			"09:30:00^%d^%d.000^%d^%d.000^%d^DEMO^3839.000^3141.000^0.000^\xFF^20240105^~",
			i + 1, instrument, price, volume, price * volume, 1000 + i, 500 * (i % 2), price - 1, 5 + i,
			price + 1, 7 + i);
		records.push_back(text);
	}
	return records;
}

int Connect(uint32_t port)
{
	int fd = socket(AF_INET, SOCK_STREAM, 0);
	sockaddr_in address = {};
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<uint16_t>(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	if (connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
		return -1;
	NoDelay(fd);
	return fd;
}

void WriteAll(int fd, const std::string &bytes)
{
	if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()))
		_exit(1);
}

// Runs on the CPU without giving it up.
void KeepBusy(int64_t ns)
{
	int64_t until = Now() + ns;
	while (Now() < until)
	{
	}
}

// The package as the library frames it, zero-run coded, for a connection of its own.
std::string OrderFrame(const TFrontPackage &package)
{
	TWireHeader header;
	header.version = package.header.Version;
	header.chain = package.header.Chain;
	header.tid = package.header.TransactionId;
	header.fieldCount = package.header.FieldCount;
	header.requestId = package.header.RequestId;
	return FTDCWire::Xmp(FTDCWire::Compressed(FTDCWire::Package(header, package.body), 3));
}

// Until the bench closes the control socket.
int WaitForTheEnd()
{
	char command[8];
	while (read(kControl, command, sizeof(command)) == sizeof(command))
	{
	}
	return 0;
}

// The client's market-data subscription, once the front has recorded it.
bool FindSubscription(CFakeFront &front, TFrontPackage &subscription)
{
	for (const TFrontPackage &package : front.Received())
		if (package.header.TransactionId == FTD_TID_ReqSubMarketData)
		{
			subscription = package;
			return true;
		}
	return false;
}

}  // namespace

int main(int argc, char **argv)
{
	CFakeFront front;
	CFrontConversation talk(front);
	Reply(front.GetPort());
	// "--answer-only": the conversation answers every client (handshake, login) until the
	// bench ends, and nothing else happens.
	if (argc > 1 && strcmp(argv[1], "--answer-only") == 0)
		return WaitForTheEnd();
	CFakeUdpFront udp(front.GetPort());
	if (!talk.WaitForLogins(1, 20000))
		return 1;
	// "--answer-orders": once the login is answered ("ready"), each order insertion is
	// answered at once by an order-insertion response carrying its record and request id.
	if (argc > 1 && strcmp(argv[1], "--answer-orders") == 0)
	{
		front.OnPackage([](CFakeFront &self, const TFrontPackage &package) {
			if (package.header.TransactionId == FTD_TID_ReqOrderInsert)
				self.SendPackage(package.connection, FTD_TID_RspOrderInsert,
					package.body + CFrontConversation::RspInfo(0, ""), 0, 0, package.header.RequestId);
		});
		Reply(0);
		return WaitForTheEnd();
	}

	// From here the bench's own hook: the conversation has answered the login. The client
	// sends nothing before it hears "ready", except the subscription, which is looked up in
	// what the front recorded.
	std::mutex orderLock;
	std::string orderFrame;  // under orderLock
	front.OnPackage([&](CFakeFront &, const TFrontPackage &package) {
		if (package.header.TransactionId != FTD_TID_ReqOrderInsert)
			return;
		int64_t now = Now();  // an order insertion, as the front's session decoded it
		{
			std::lock_guard<std::mutex> guard(orderLock);
			if (orderFrame.empty())
				orderFrame = OrderFrame(package);
		}
		Reply(now);
	});
	Reply(0);

	std::vector<std::string> frames;
	std::vector<std::string> udpRecords;
	int clientFd = -1;
	int rawFd = -1;
	int clientUdpPort = 0;
	int rawUdpPort = 0;
	int64_t busyNs = 0;
	for (;;)
	{
		unsigned char command[8];
		if (read(kControl, command, sizeof(command)) != sizeof(command))
			return 0;  // the bench has ended
		uint32_t index;
		memcpy(&index, command + 4, sizeof(index));
		switch (command[0])
		{
		case 'S':  // answer the subscription, prepare the frames; replies the frame length
		{
			TFrontPackage subscription;
			if (!front.WaitUntil([&] { return FindSubscription(front, subscription); }, 20000))
				return 1;
			CFTDSpecificInstrumentField instrument = FirstRecord<CFTDSpecificInstrumentField>(subscription.body);
			talk.SendOnSeries(0, 0, FTD_TID_RspSubMarketData, RecordWire(instrument) + talk.RspInfo(0, ""),
				subscription.header.RequestId);
			front.Run([&] { clientFd = front.GetSessionOnFrontThread(0)->GetChannel()->GetId(); });
			NoDelay(clientFd);
			frames = TickFrames(instrument.InstrumentID);
			udpRecords = UdpTickRecords(instrument.InstrumentID);
			Reply(static_cast<int64_t>(frames[0].size()));
			break;
		}
		case 'C':  // connect the plain TCP receiver listening on the given port
			rawFd = Connect(index);
			Reply(rawFd >= 0 ? 0 : -1);
			break;
		case 'T':  // a tick on the client's connection
		case 'R':  // the same bytes on the plain connection
		{
			const std::string &frame = frames[index % frames.size()];
			int64_t sent = Now();
			WriteAll(command[0] == 'T' ? clientFd : rawFd, frame);
			Reply(sent);
			KeepBusy(busyNs);
			break;
		}
		case 'L':  // wait for the client's UDP login (answered as it arrives); replies its port
			if (!udp.IsOpen() || !front.WaitUntil([&] { return udp.LastSenderPort() != 0; }, 20000))
				return 1;
			clientUdpPort = udp.LastSenderPort();
			Reply(clientUdpPort);
			break;
		case 'P':  // the plain UDP receiver's port
			rawUdpPort = static_cast<int>(index);
			Reply(0);
			break;
		case 'U':  // a depth record to the client's UDP port
		case 'V':  // the same bytes to the plain UDP receiver
		{
			const std::string &record = udpRecords[index % udpRecords.size()];
			int64_t sent = Now();
			if (!udp.SendTo(record, command[0] == 'U' ? clientUdpPort : rawUdpPort))
				_exit(1);
			Reply(sent);
			break;
		}
		case 'B':  // keep the CPU busy for index microseconds after each later tick
			busyNs = static_cast<int64_t>(index) * 1000;
			Reply(0);
			break;
		case 'O':  // the client's first order as a frame: its length, then its bytes
		{
			std::string frame;
			{
				std::lock_guard<std::mutex> guard(orderLock);
				frame = orderFrame;
			}
			Reply(static_cast<int64_t>(frame.size()));
			WriteAll(kControl, frame);
			break;
		}
		default:
			return 2;
		}
	}
}
