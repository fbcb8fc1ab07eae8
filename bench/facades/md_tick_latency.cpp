// Tick to OnRtnDepthMarketData through liborvexquote, as a program links it: the bench front
// (another process) writes a 0xF101 frame on the client's TCP connection, stamped just before
// the write, and the program's callback stamps its arrival. Beside it, alternating in the
// same loop, the same bytes written on a plain loopback TCP connection to a thread blocked in
// recv: the floor that the library's path is measured against (raw_p50_us, raw_p99_us and
// the ratios). One tick in flight at a time.
// BM_TickBesideABusyFront does the same with this process and the front on one CPU, ticks
// 3 ms apart, and the front keeping that CPU busy for 2 ms after each write, as a busy
// neighbour would: what counts then is whether the receiving thread gets the CPU at once.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sched.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <utility>
#include <vector>

#include "FrontProcess.h"
#include "MdTickSpi.h"
#include "OrvexFtdcMdApi.h"

namespace {

const int kIterations = 20000;
const int kBusyIterations = 1000;
const int64_t kBusyTickPeriodNs = 3000000;
const uint32_t kFrontBusyUs = 2000;

// A plain TCP receiver: one thread blocked in recv for whole frames, stamping each.
class CRawReceiver
{
public:
	explicit CRawReceiver(CFrontProcess &front, size_t frameLength) : m_frameLength(frameLength)
	{
		int listener = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t length = sizeof(address);
		if (bind(listener, reinterpret_cast<sockaddr *>(&address), length) != 0 || listen(listener, 1) != 0
			|| getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length) != 0)
			abort();
		front.Send('C', ntohs(address.sin_port));
		m_fd = accept(listener, nullptr, nullptr);
		close(listener);
		if (m_fd < 0 || front.Read() != 0)
			abort();
		int on = 1;
		setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
		m_thread = std::thread([this] { Receive(); });
	}
	~CRawReceiver()
	{
		shutdown(m_fd, SHUT_RDWR);
		m_thread.join();
		close(m_fd);
	}

	TArrivals m_frames;

private:
	void Receive()
	{
		std::string buffer(m_frameLength, '\0');
		while (recv(m_fd, &buffer[0], m_frameLength, MSG_WAITALL) == static_cast<ssize_t>(m_frameLength))
			m_frames.Stamp();
	}

	size_t m_frameLength;
	int m_fd;
	std::thread m_thread;
};

struct TSetup
{
	CScratchDir dir;
	CFrontProcess front;
	COrvexFtdcMdApi *api = nullptr;
	std::unique_ptr<CTickSpi> spi;
	std::unique_ptr<CRawReceiver> raw;
};
TSetup *g_setup;

void BM_TickToOnRtnDepthMarketData(benchmark::State &state)
{
	MeasurePairedTicks(state, g_setup->front, kIterations, 'T', g_setup->spi->m_ticks, 'R', g_setup->raw->m_frames);
}

// Every thread of the processes on one CPU (the one this thread runs on) while it lives;
// the masks they had come back afterwards.
class CSameCpu
{
public:
	explicit CSameCpu(std::vector<pid_t> processes)
	{
		cpu_set_t one;
		CPU_ZERO(&one);
		CPU_SET(sched_getcpu(), &one);
		for (pid_t process : processes)
			for (const auto &task : std::filesystem::directory_iterator("/proc/" + std::to_string(process) + "/task"))
			{
				pid_t tid = static_cast<pid_t>(std::stol(task.path().filename().string()));
				cpu_set_t mask;
				if (sched_getaffinity(tid, sizeof(mask), &mask) != 0 || sched_setaffinity(tid, sizeof(one), &one) != 0)
					abort();
				m_saved.emplace_back(tid, mask);
			}
	}
	~CSameCpu()
	{
		for (const auto &saved : m_saved)
			sched_setaffinity(saved.first, sizeof(saved.second), &saved.second);
	}

private:
	std::vector<std::pair<pid_t, cpu_set_t>> m_saved;
};

// One tick in its own 3 ms slot: this thread sleeps through the slot (it must not compete
// for the CPU), then takes the front's stamp. -1 when the tick did not arrive.
int64_t MeasureInSlot(char op, uint32_t index, TArrivals &arrivals)
{
	long before = arrivals.count.load(std::memory_order_acquire);
	int64_t slotEnd = NowNs() + kBusyTickPeriodNs;
	g_setup->front.Send(op, index);
	timespec until = {static_cast<time_t>(slotEnd / 1000000000), static_cast<long>(slotEnd % 1000000000)};
	while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) != 0)
	{
	}
	int64_t sent = g_setup->front.Read();
	int64_t start = NowNs();
	while (arrivals.count.load(std::memory_order_acquire) == before)
	{
		if (NowNs() - start > kGiveUpNs)
			return -1;
		std::this_thread::sleep_for(std::chrono::microseconds(100));
	}
	return arrivals.at.load(std::memory_order_relaxed) - sent;
}

void BM_TickBesideABusyFront(benchmark::State &state)
{
	CSameCpu pinned({getpid(), g_setup->front.Pid()});
	g_setup->front.Send('B', kFrontBusyUs);
	g_setup->front.Read();
	CLatencies api, raw;
	uint32_t index = 0;
	for (auto _ : state)
	{
		int64_t viaApi = MeasureInSlot('T', index, g_setup->spi->m_ticks);
		int64_t viaRaw = MeasureInSlot('R', index, g_setup->raw->m_frames);
		if (viaApi < 0 || viaRaw < 0)
		{
			state.SkipWithError("a tick did not arrive");
			break;
		}
		api.Add(viaApi);
		raw.Add(viaRaw);
		++index;
	}
	g_setup->front.Send('B', 0);
	g_setup->front.Read();
	api.Report(state);
	raw.Report(state, "raw_");
	state.counters["p50_vs_raw"] = api.PercentileUs(0.50) / raw.PercentileUs(0.50);
	state.counters["p99_vs_raw"] = api.PercentileUs(0.99) / raw.PercentileUs(0.99);
}

}  // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	g_setup = new TSetup;
	g_setup->api = COrvexFtdcMdApi::CreateFtdcMdApi(g_setup->dir.c_str(), false, false);
	g_setup->spi.reset(new CTickSpi(g_setup->api));
	g_setup->api->RegisterSpi(g_setup->spi.get());
	std::string location = g_setup->front.Location();
	g_setup->api->RegisterFront(&location[0]);
	g_setup->api->Init();
	g_setup->front.Read();  // ready: the login is answered
	g_setup->front.Send('S');
	size_t frameLength = static_cast<size_t>(g_setup->front.Read());
	int64_t start = NowNs();
	while (!g_setup->spi->m_subscribed)
		if (NowNs() - start > 10 * kGiveUpNs)
			abort();
	g_setup->raw.reset(new CRawReceiver(g_setup->front, frameLength));

	benchmark::RegisterBenchmark("BM_TickToOnRtnDepthMarketData", BM_TickToOnRtnDepthMarketData)
		->Iterations(kIterations)->UseRealTime();
	benchmark::RegisterBenchmark("BM_TickBesideABusyFront", BM_TickBesideABusyFront)
		->Iterations(kBusyIterations)->UseRealTime();
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	g_setup->api->Release();
	g_setup->api = nullptr;
	g_setup->raw.reset();
	delete g_setup;
	return 0;
}
