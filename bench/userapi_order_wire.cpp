// Order to wire: ReqOrderInsert on a program thread until the order's bytes arrive at a
// loopback front that reads its socket directly, beside a raw TCP send of the very same
// frame bytes on a loopback connection of its own. One order in flight at a time; the
// percentiles of the one-way times are the counters p50_us, p99_us and max_us; those of the
// ReqOrderInsert call alone call_p50_us, call_p99_us and call_max_us. OrderToWire also sends,
// alternating in the same loop, the same bytes through the hand-off floor (handoff_*) and
// straight from the measuring thread (raw_*), and reports the ratios p50_vs_handoff and
// p50_vs_raw; RawTcpSend and HandoffTcpSend measure those two alone.
//   cmake --build build/rel --target bench_userapi_order_wire && build/rel/bench/bench_userapi_order_wire
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <semaphore.h>
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "OrvexFtdcUserApi.h"
#include "compressprotocol/CompressPackage.h"
#include "compressprotocol/CompressUtil.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "ftddata/FtdData.h"
#include "ftddata/FtdPackageDefines.h"
#include "tcpnetwork/TcpNetworkFactory.h"
#include "xmpprotocol/XMPPackage.h"

// The program links the core statically: keep the TCP factory's registration in.
[[gnu::used]] static CTcpNetworkFactory *const g_pBenchTcpFactory = &CTcpNetworkFactory::m_instance;

namespace {

class CQuietSpi final : public COrvexFtdcUserSpi
{
};

const int ORDERS = 20000;

long long NowNs()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

// A listening loopback socket; Accept waits for one connection.
class CListener
{
public:
	CListener()
	{
		m_fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		struct sockaddr_in address;
		memset(&address, 0, sizeof(address));
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		bind(m_fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address));
		listen(m_fd, 4);
		socklen_t length = sizeof(address);
		getsockname(m_fd, reinterpret_cast<struct sockaddr *>(&address), &length);
		m_port = ntohs(address.sin_port);
	}
	~CListener() { close(m_fd); }
	int Accept() { return accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC); }
	int Port() const { return m_port; }

private:
	int m_fd;
	int m_port;
};

// Reads one connection on a thread of its own and notes when a package of the watched
// type has arrived whole: its arrival time and the frame's bytes.
class CWireReader
{
public:
	explicit CWireReader(int fd) : m_fd(fd)
	{
		sem_init(&m_arrived, 0, 0);
		m_thread = std::thread([this] { Run(); });
	}
	~CWireReader()
	{
		shutdown(m_fd, SHUT_RDWR);
		m_thread.join();
		close(m_fd);
		sem_destroy(&m_arrived);
	}

	// Blocks (the waiting thread leaves its core to the others) until the next watched
	// package has arrived; its arrival time.
	long long WaitArrival()
	{
		while (sem_wait(&m_arrived) != 0) {
		}
		return arrivalNs.load(std::memory_order_relaxed);
	}

	std::atomic<long long> arrivalNs{0};
	std::atomic<bool> sawHandshake{false};
	// The last watched frame as it came (written before arrivals moves on).
	std::string lastFrame;

private:
	void Run()
	{
		std::string pending;
		char buffer[65536];
		for (;;) {
			ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
			long long now = NowNs();
			if (n <= 0)
				return;
			pending.append(buffer, static_cast<size_t>(n));
			size_t used = 0;
			while (pending.size() - used >= XMP_HEADER_LENGTH) {
				const unsigned char *frame = reinterpret_cast<const unsigned char *>(pending.data() + used);
				size_t length = XMP_HEADER_LENGTH + frame[1] + (static_cast<size_t>(frame[2]) << 8) + frame[3];
				if (pending.size() - used < length)
					break;
				Frame(pending.substr(used, length), frame[1], now);
				used += length;
			}
			pending.erase(0, used);
		}
	}

	void Frame(const std::string &frame, size_t extension, long long now)
	{
		std::string body = frame.substr(XMP_HEADER_LENGTH + extension);
		if (body.size() < 2)
			return;
		std::string package = body.substr(2);
		if (static_cast<unsigned char>(body[1]) == CRP_METHOD_ZERORUN) {
			std::string plain(FTDC_PACKAGE_MAX_SIZE + FTDC_HEADER_LENGTH, '\0');
			unsigned long plainLength = plain.size();
			CompressUtil::Zerodecompress(reinterpret_cast<const unsigned char *>(package.data()), package.size(),
						     reinterpret_cast<unsigned char *>(&plain[0]), plainLength);
			package = plain.substr(0, plainLength);
		}
		if (package.size() < FTDC_HEADER_LENGTH)
			return;
		const unsigned char *p = reinterpret_cast<const unsigned char *>(package.data());
		uint32_t tid = (static_cast<uint32_t>(p[4]) << 24) | (p[5] << 16) | (p[6] << 8) | p[7];
		if (tid == FTD_TID_ReqApiHandshake)
			sawHandshake = true;
		if (tid != FTD_TID_ReqOrderInsert)
			return;
		lastFrame = frame;
		arrivalNs.store(now, std::memory_order_relaxed);
		sem_post(&m_arrived);
	}

	int m_fd;
	sem_t m_arrived;
	std::thread m_thread;
};

// A user API object connected to a loopback front that only reads: the session is up and
// its request paths accept orders from the moment the handshake request goes out.
class COrderRig
{
public:
	COrderRig()
	{
		char pattern[] = "/tmp/orvex-bench-XXXXXX";
		m_dir = std::string(mkdtemp(pattern)) + "/";
		m_api = COrvexFtdcUserApi::CreateFtdcUserApi(m_dir.c_str(), false, false);
		m_api->RegisterSpi(&m_spi);
		std::string location = "tcp://127.0.0.1:" + std::to_string(m_listener.Port());
		m_api->RegisterFront(&location[0]);
		m_api->Init();
		m_reader = new CWireReader(m_listener.Accept());
		while (!m_reader->sawHandshake.load())
			std::this_thread::yield();
		memset(&m_order, 0, sizeof(m_order));
		strcpy(m_order.BrokerID, "9999");
		strcpy(m_order.InvestorID, "00001");
		strcpy(m_order.InstrumentID, "IF2612");
		strcpy(m_order.OrderRef, "1");
		strcpy(m_order.UserID, "user01");
		m_order.OrderPriceType = '2';
		m_order.Direction = '0';
		m_order.LimitPrice = 3912.4;
		m_order.VolumeTotalOriginal = 1;
	}
	~COrderRig()
	{
		m_api->Release();
		delete m_reader;
		for (const char *name : {"DialogRsp.con", "QueryRsp.con", "TradingDay.con"})
			unlink((m_dir + name).c_str());
		rmdir(m_dir.c_str());
	}

	// One order, waited for at the front: its one-way time in nanoseconds, or -1.
	long long Send(int requestId)
	{
		long long start = NowNs();
		if (m_api->ReqOrderInsert(&m_order, requestId) != 0)
			return -1;
		callNs.push_back(NowNs() - start);
		return m_reader->WaitArrival() - start;
	}
	// How long each ReqOrderInsert call itself took.
	std::vector<long long> callNs;
	const std::string &LastFrame() const { return m_reader->lastFrame; }

private:
	std::string m_dir;
	CListener m_listener;
	CQuietSpi m_spi;
	COrvexFtdcUserApi *m_api;
	CWireReader *m_reader;
	COrvexFtdcInputOrderField m_order;
};

// The 50th and 99th percentiles and the maximum of times (ns) as counters in µs.
void Percentiles(benchmark::State &state, const std::string &prefix, std::vector<long long> times)
{
	if (times.empty())
		return;
	std::sort(times.begin(), times.end());
	auto at = [&](double q) {
		return static_cast<double>(times[static_cast<size_t>(q * static_cast<double>(times.size() - 1))]) / 1000.0;
	};
	state.counters[prefix + "p50_us"] = at(0.50);
	state.counters[prefix + "p99_us"] = at(0.99);
	state.counters[prefix + "max_us"] = at(1.0);
}

// The order's frame bytes, as the API sends them.
std::string OrderFrame()
{
	COrderRig rig;
	rig.Send(1);
	return rig.LastFrame();
}

// A loopback connection: the sending end (no delay) and the front's reader of the other.
class CRawPair
{
public:
	CRawPair()
	{
		m_sender = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
		struct sockaddr_in address;
		memset(&address, 0, sizeof(address));
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		address.sin_port = htons(static_cast<uint16_t>(m_listener.Port()));
		connect(m_sender, reinterpret_cast<struct sockaddr *>(&address), sizeof(address));
		int one = 1;
		setsockopt(m_sender, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
		m_reader = new CWireReader(m_listener.Accept());
	}
	~CRawPair()
	{
		close(m_sender);
		delete m_reader;
	}
	bool Send(const std::string &frame)
	{
		return send(m_sender, frame.data(), frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(frame.size());
	}
	CWireReader &Reader() { return *m_reader; }

private:
	CListener m_listener;
	int m_sender;
	CWireReader *m_reader;
};

// The same frame bytes written straight to the socket by the measuring thread.
void RawTcpSend(benchmark::State &state)
{
	std::string frame = OrderFrame();
	CRawPair pair;
	std::vector<long long> times;
	times.reserve(ORDERS);
	for (auto _ : state) {
		long long start = NowNs();
		if (!pair.Send(frame)) {
			state.SkipWithError("send failed");
			break;
		}
		times.push_back(pair.Reader().WaitArrival() - start);
	}
	Percentiles(state, "", times);
	state.counters["frame_bytes"] = static_cast<double>(frame.size());
}

// The floor of any design that sends on a thread of its own: the measuring thread wakes a
// sender thread blocked in poll on an eventfd, which then writes the same bytes.
class CHandoffSender
{
public:
	explicit CHandoffSender(const std::string &frame) : m_frame(frame), m_wake(eventfd(0, EFD_CLOEXEC))
	{
		m_thread = std::thread([this] { Run(); });
	}
	~CHandoffSender()
	{
		m_stop = true;
		m_thread.join();
		close(m_wake);
	}
	// Wakes the sender for one send; false when the eventfd write failed.
	bool Hand()
	{
		uint64_t one = 1;
		return write(m_wake, &one, sizeof(one)) == sizeof(one);
	}
	CWireReader &Reader() { return m_pair.Reader(); }

private:
	void Run()
	{
		struct pollfd entry = {m_wake, POLLIN, 0};
		while (!m_stop.load()) {
			if (poll(&entry, 1, 1) <= 0)
				continue;
			uint64_t count;
			if (read(m_wake, &count, sizeof(count)) == sizeof(count))
				for (uint64_t i = 0; i < count; i++)
					m_pair.Send(m_frame);
		}
	}

	std::string m_frame;
	CRawPair m_pair;
	int m_wake;
	std::atomic<bool> m_stop{false};
	std::thread m_thread;
};

void HandoffTcpSend(benchmark::State &state)
{
	std::string frame = OrderFrame();
	CHandoffSender sender(frame);
	std::vector<long long> times;
	times.reserve(ORDERS);
	for (auto _ : state) {
		long long start = NowNs();
		if (!sender.Hand()) {
			state.SkipWithError("eventfd write failed");
			break;
		}
		times.push_back(sender.Reader().WaitArrival() - start);
	}
	Percentiles(state, "", times);
	state.counters["frame_bytes"] = static_cast<double>(frame.size());
}

void OrderToWire(benchmark::State &state)
{
	std::string frame = OrderFrame();
	COrderRig rig;
	CHandoffSender handoff(frame);
	CRawPair raw;
	std::vector<long long> times, handoffTimes, rawTimes;
	times.reserve(ORDERS);
	handoffTimes.reserve(ORDERS);
	rawTimes.reserve(ORDERS);
	int id = 0;
	for (auto _ : state) {
		long long ns = rig.Send(++id);
		if (ns < 0) {
			state.SkipWithError("ReqOrderInsert refused");
			break;
		}
		times.push_back(ns);
		long long start = NowNs();
		if (!handoff.Hand()) {
			state.SkipWithError("eventfd write failed");
			break;
		}
		handoffTimes.push_back(handoff.Reader().WaitArrival() - start);
		start = NowNs();
		if (!raw.Send(frame)) {
			state.SkipWithError("send failed");
			break;
		}
		rawTimes.push_back(raw.Reader().WaitArrival() - start);
	}
	Percentiles(state, "", times);
	Percentiles(state, "call_", rig.callNs);
	Percentiles(state, "handoff_", handoffTimes);
	Percentiles(state, "raw_", rawTimes);
	if (!times.empty() && !handoffTimes.empty() && !rawTimes.empty()) {
		state.counters["p50_vs_handoff"] = state.counters["p50_us"] / state.counters["handoff_p50_us"];
		state.counters["p50_vs_raw"] = state.counters["p50_us"] / state.counters["raw_p50_us"];
	}
	state.counters["frame_bytes"] = static_cast<double>(rig.LastFrame().size());
}

} // namespace

BENCHMARK(OrderToWire)->Iterations(ORDERS)->UseRealTime();
BENCHMARK(RawTcpSend)->Iterations(ORDERS)->UseRealTime();
BENCHMARK(HandoffTcpSend)->Iterations(ORDERS)->UseRealTime();
