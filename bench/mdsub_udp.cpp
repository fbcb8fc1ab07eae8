// The UDP market-data receiver's cost and latency. Per record, on one core: a depth
// datagram taken from the socket, read, merged with the store and delivered to
// OnRtnDepthMarketData (the datagram is sent on loopback within the iteration, as the
// front's part). Tick to callback: a depth datagram sent to the running receiver (its own
// reactor thread) until its callback runs, p50 and p99, beside a raw one-way UDP send to a
// thread blocked in recv, measured in the same run.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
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
#include "event/SelectReactor.h"
#include "udpmdprotocol/UdpMDPackage.h"
#include "userapi/UdpMDUserApiImplBase.h"
#include "userapi/UdpMDUserApiLink.h"

namespace
{

const std::string kRecord = std::string("`") + "7^IF2401^3500.200^3490.000^3488.600^120000.000^" +
	"3495.400^3510.000^3480.800^4321^1500000000.000^118000.000^" + "\xFF" "^" + "\xFF" "^" +
	"09:30:01^500^3500.000^3^3500.400^5^CFFEX^3839.000^3141.000^0.000^" + "\xFF" "^" +
	"20240115^~";

long long NowNs()
{
	return std::chrono::duration_cast<std::chrono::nanoseconds>(
		       std::chrono::steady_clock::now().time_since_epoch())
		.count();
}

class CBenchSpi : public COrvexFtdcUserSpi
{
public:
	void OnRtnDepthMarketData(COrvexFtdcDepthMarketDataField *data) override
	{
		lastPrice = data->LastPrice;
		at.store(NowNs(), std::memory_order_relaxed);
		count.fetch_add(1, std::memory_order_release);
	}
	double lastPrice = 0;
	std::atomic<long long> at{0};
	std::atomic<long long> count{0};
};

class CBenchLink : public CUdpMDUserApiLink
{
public:
	COrvexFtdcUserSpi *GetSpi() const override { return spi; }
	CSpinMutex &GetStoreLock() override { return lock; }
	COrvexTopicDepthMarketDataStorage &GetDepthStore() override { return store; }
	int NotifyMulticastChannelReady(CFTDMulticastGroupInfoField *) override { return 0; }
	COrvexFtdcUserSpi *spi = nullptr;
	CSpinMutex lock;
	COrvexTopicDepthMarketDataStorage store;
};

int BoundSocket(int *port)
{
	int fd = socket(AF_INET, SOCK_DGRAM, 0);
	struct sockaddr_in address;
	memset(&address, 0, sizeof(address));
	address.sin_family = AF_INET;
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address));
	socklen_t length = sizeof(address);
	getsockname(fd, reinterpret_cast<struct sockaddr *>(&address), &length);
	*port = ntohs(address.sin_port);
	return fd;
}

void SendTo(int fd, int port, const std::string &bytes)
{
	struct sockaddr_in address;
	memset(&address, 0, sizeof(address));
	address.sin_family = AF_INET;
	address.sin_port = htons(static_cast<uint16_t>(port));
	address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<struct sockaddr *>(&address), sizeof(address));
}

void Percentiles(benchmark::State &state, std::vector<long long> &latencies, const std::string &prefix)
{
	if (latencies.empty())
		return;
	std::sort(latencies.begin(), latencies.end());
	state.counters[prefix + "p50_us"] = static_cast<double>(latencies[latencies.size() / 2]) / 1000.0;
	state.counters[prefix + "p99_us"] = static_cast<double>(latencies[latencies.size() * 99 / 100]) / 1000.0;
}

// Socket to callback on the calling thread: the receiver's reading, merging and delivery.
void BM_UdpDepthDatagramToCallback(benchmark::State &state)
{
	CBenchSpi spi;
	CBenchLink link;
	link.spi = &spi;
	CSelectReactor *reactor = new CSelectReactor;
	CUdpMDUserApiImplBase *receiver = new CUdpMDUserApiImplBase(reactor);
	receiver->RegFtdcTcpUserApiImpl(&link);
	int port = 0;
	int in = BoundSocket(&port);
	int senderPort = 0;
	int out = BoundSocket(&senderPort);
	char buffer[2048];
	CUdpMDPackage package;
	for (auto _ : state) {
		SendTo(out, port, kRecord);
		ssize_t n = recv(in, buffer, sizeof(buffer), 0);
		package.SetData(buffer, static_cast<int>(n));
		receiver->HandlePackage(&package, nullptr);
	}
	state.SetItemsProcessed(state.iterations());
	benchmark::DoNotOptimize(spi.lastPrice);
	close(in);
	close(out);
	receiver->Release();
}
BENCHMARK(BM_UdpDepthDatagramToCallback);

// The receiver's own share of the above: reading, merging and delivering a datagram already
// in memory.
void BM_UdpDepthRecordMergeAndDeliver(benchmark::State &state)
{
	CBenchSpi spi;
	CBenchLink link;
	link.spi = &spi;
	CSelectReactor *reactor = new CSelectReactor;
	CUdpMDUserApiImplBase *receiver = new CUdpMDUserApiImplBase(reactor);
	receiver->RegFtdcTcpUserApiImpl(&link);
	std::string datagram = kRecord;
	CUdpMDPackage package;
	for (auto _ : state) {
		package.SetData(&datagram[0], static_cast<int>(datagram.size()));
		receiver->HandlePackage(&package, nullptr);
	}
	state.SetItemsProcessed(state.iterations());
	benchmark::DoNotOptimize(spi.lastPrice);
	receiver->Release();
}
BENCHMARK(BM_UdpDepthRecordMergeAndDeliver);

// A thread blocked in recv on a socket of its own: the floor of a one-way UDP trip.
class CRawReceiver
{
public:
	CRawReceiver() : m_fd(BoundSocket(&m_port)), m_thread([this] { Run(); }) {}
	~CRawReceiver()
	{
		m_running = false;
		int port = 0;
		int out = BoundSocket(&port);
		SendTo(out, m_port, "x");
		m_thread.join();
		close(out);
		close(m_fd);
	}
	int Port() const { return m_port; }
	long long Count() const { return m_count.load(std::memory_order_acquire); }
	long long At() const { return m_at.load(std::memory_order_relaxed); }

private:
	void Run()
	{
		char buffer[2048];
		while (m_running) {
			ssize_t n = recv(m_fd, buffer, sizeof(buffer), 0);
			if (n <= 1)
				continue;
			m_at.store(NowNs(), std::memory_order_relaxed);
			m_count.fetch_add(1, std::memory_order_release);
		}
	}

	int m_port = 0;
	int m_fd;
	std::atomic<bool> m_running{true};
	std::atomic<long long> m_at{0};
	std::atomic<long long> m_count{0};
	std::thread m_thread;
};

// Tick to callback through the running receiver over loopback, each tick followed by the
// same bytes sent to a thread blocked in recv (raw_p50_us, raw_p99_us): p50_vs_raw and
// p99_vs_raw compare the two in the same run.
void BM_UdpTickToCallback(benchmark::State &state)
{
	CBenchSpi spi;
	CBenchLink link;
	link.spi = &spi;
	int frontPort = 0;
	int front = BoundSocket(&frontPort);
	CSelectReactor *reactor = new CSelectReactor;
	CUdpMDUserApiImplBase *receiver = new CUdpMDUserApiImplBase(reactor);
	std::string location = "udpp://127.0.0.1:" + std::to_string(frontPort);
	receiver->RegisterFront(location.c_str());
	receiver->RegFtdcTcpUserApiImpl(&link);
	receiver->Init();
	while (receiver->GetSessionCount() == 0)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	// The UDP login tells the front where the receiver is.
	receiver->ReqUdpUserLogin(1);
	char buffer[256];
	struct sockaddr_in client;
	socklen_t length = sizeof(client);
	recvfrom(front, buffer, sizeof(buffer), 0, reinterpret_cast<struct sockaddr *>(&client), &length);
	int clientPort = ntohs(client.sin_port);
	SendTo(front, clientPort, "`0x000030011~");
	CRawReceiver raw;

	std::vector<long long> latencies;
	std::vector<long long> rawLatencies;
	latencies.reserve(1 << 20);
	rawLatencies.reserve(1 << 20);
	for (auto _ : state) {
		long long seen = spi.count.load(std::memory_order_acquire);
		long long sent = NowNs();
		SendTo(front, clientPort, kRecord);
		while (spi.count.load(std::memory_order_acquire) == seen) {
		}
		latencies.push_back(spi.at.load(std::memory_order_relaxed) - sent);

		seen = raw.Count();
		sent = NowNs();
		SendTo(front, raw.Port(), kRecord);
		while (raw.Count() == seen) {
		}
		rawLatencies.push_back(raw.At() - sent);
	}
	Percentiles(state, latencies, "");
	Percentiles(state, rawLatencies, "raw_");
	if (!rawLatencies.empty()) {
		state.counters["p50_vs_raw"] = state.counters["p50_us"] / state.counters["raw_p50_us"];
		state.counters["p99_vs_raw"] = state.counters["p99_us"] / state.counters["raw_p99_us"];
	}
	receiver->Release();
	close(front);
}
BENCHMARK(BM_UdpTickToCallback)->UseRealTime();

// The same one-way trip with nothing but a thread blocked in recv.
void BM_RawUdpOneWay(benchmark::State &state)
{
	CRawReceiver raw;
	int port = 0;
	int out = BoundSocket(&port);
	std::vector<long long> latencies;
	latencies.reserve(1 << 20);
	for (auto _ : state) {
		long long seen = raw.Count();
		long long sent = NowNs();
		SendTo(out, raw.Port(), kRecord);
		while (raw.Count() == seen) {
		}
		latencies.push_back(raw.At() - sent);
	}
	Percentiles(state, latencies, "");
	close(out);
}
BENCHMARK(BM_RawUdpOneWay)->UseRealTime();

} // namespace
