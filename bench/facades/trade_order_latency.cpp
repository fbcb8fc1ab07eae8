// ReqOrderInsert to the front's receipt through liborvextrade, as a program links it: the
// program stamps before the call, the bench front (another process) stamps the insertion when
// its session has decoded the package. One order in flight at a time; the front answers none.
// The call's own time is reported beside it (call_p50_us, call_p99_us). Beside it, alternating
// in the same loop, the same order frame written by the program's thread on a plain TCP
// connection to the same front, decoded and stamped there alike: the floor of any client
// (raw_p50_us, raw_p99_us and the ratios p50_vs_raw, p99_vs_raw).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>

#include <atomic>
#include <memory>

#include "FrontProcess.h"
#include "OrvexFtdcTraderApi.h"
#include "TraderLoginSpi.h"

namespace {

const int kIterations = 20000;

struct TSetup
{
	CScratchDir dir;
	CFrontProcess front;
	COrvexFtdcTraderApi *api = nullptr;
	std::unique_ptr<CLoginSpi> spi;
};
TSetup *g_setup;

// A plain TCP connection to the front, written by the measuring thread.
class CRawSender
{
public:
	CRawSender(int port, std::string frame) : m_frame(std::move(frame))
	{
		m_fd = socket(AF_INET, SOCK_STREAM, 0);
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_port = htons(static_cast<uint16_t>(port));
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		if (connect(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof(address)) != 0)
			abort();
		int on = 1;
		setsockopt(m_fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
	}
	~CRawSender() { close(m_fd); }
	bool Send()
	{
		return send(m_fd, m_frame.data(), m_frame.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(m_frame.size());
	}

private:
	std::string m_frame;
	int m_fd;
};

void BM_ReqOrderInsertToFront(benchmark::State &state)
{
	COrvexFtdcInputOrderField order = BenchOrder();
	CLatencies latencies, calls, raw;
	latencies.Reserve(kIterations);
	calls.Reserve(kIterations);
	raw.Reserve(kIterations);
	int requestId = 1;
	// The first order, whose frame the plain connection sends.
	snprintf(order.OrderRef, sizeof(order.OrderRef), "%d", requestId);
	if (g_setup->api->ReqOrderInsert(&order, requestId) != 0)
	{
		state.SkipWithError("ReqOrderInsert refused");
		return;
	}
	g_setup->front.Read();
	g_setup->front.Send('O');
	CRawSender sender(g_setup->front.Port(), g_setup->front.ReadBytes(static_cast<size_t>(g_setup->front.Read())));
	for (auto _ : state)
	{
		snprintf(order.OrderRef, sizeof(order.OrderRef), "%d", ++requestId);
		int64_t start = NowNs();
		int code = g_setup->api->ReqOrderInsert(&order, requestId);
		calls.Add(NowNs() - start);
		if (code != 0)
		{
			state.SkipWithError("ReqOrderInsert refused");
			return;
		}
		latencies.Add(g_setup->front.Read() - start);
		start = NowNs();
		if (!sender.Send())
		{
			state.SkipWithError("plain send failed");
			return;
		}
		raw.Add(g_setup->front.Read() - start);
	}
	latencies.Report(state);
	// The call alone: what the program's thread spends before the API thread takes over.
	calls.Report(state, "call_");
	raw.Report(state, "raw_");
	state.counters["p50_vs_raw"] = latencies.PercentileUs(0.50) / raw.PercentileUs(0.50);
	state.counters["p99_vs_raw"] = latencies.PercentileUs(0.99) / raw.PercentileUs(0.99);
}

}  // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	g_setup = new TSetup;
	g_setup->api = COrvexFtdcTraderApi::CreateFtdcTraderApi(g_setup->dir.c_str());
	g_setup->spi.reset(new CLoginSpi(g_setup->api));
	g_setup->api->RegisterSpi(g_setup->spi.get());
	std::string location = g_setup->front.Location();
	g_setup->api->RegisterFront(&location[0]);
	g_setup->api->SubscribePrivateTopic(ORVEX_RESUME_FROM_NOW);
	g_setup->api->SubscribePublicTopic(ORVEX_RESUME_FROM_NOW);
	g_setup->api->Init();
	int64_t start = NowNs();
	while (!g_setup->spi->m_loggedIn)
		if (NowNs() - start > 20000000000)
			abort();
	g_setup->front.Read();  // ready: the front stamps orders from now on

	benchmark::RegisterBenchmark("BM_ReqOrderInsertToFront", BM_ReqOrderInsertToFront)
		->Iterations(kIterations)->UseRealTime();
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	g_setup->api->Release();
	g_setup->api = nullptr;
	delete g_setup;
	return 0;
}
