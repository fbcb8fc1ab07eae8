// UDP tick to OnRtnDepthMarketData through liborvexquote with the UDP switch on, as a program
// links it: the program logs in over TCP, its UDP receiver logs in to the bench front's UDP
// side, and the front sends depth records to it, each stamped just before the sendto; the
// program's callback stamps the arrival. Beside it, alternating in the same loop, the same
// bytes sent from the same socket to a thread of this program blocked in recv: the floor that
// the library's path is measured against (raw_p50_us, raw_p99_us and the ratios). One tick
// in flight at a time.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <memory>
#include <thread>

#include "FrontProcess.h"
#include "MdTickSpi.h"
#include "OrvexFtdcMdApi.h"

namespace {

const int kIterations = 20000;

// A plain UDP receiver: one thread blocked in recv, stamping each datagram.
class CRawUdpReceiver
{
public:
	explicit CRawUdpReceiver(CFrontProcess &front)
	{
		m_fd = socket(AF_INET, SOCK_DGRAM, 0);
		sockaddr_in address = {};
		address.sin_family = AF_INET;
		address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
		socklen_t length = sizeof(address);
		if (bind(m_fd, reinterpret_cast<sockaddr *>(&address), length) != 0
			|| getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
			abort();
		front.Send('P', ntohs(address.sin_port));
		front.Read();
		m_thread = std::thread([this] { Receive(); });
	}
	// Shutting the socket down wakes the blocked recv with 0.
	~CRawUdpReceiver()
	{
		shutdown(m_fd, SHUT_RDWR);
		m_thread.join();
		close(m_fd);
	}

	TArrivals m_datagrams;

private:
	void Receive()
	{
		char buffer[2048];
		while (recv(m_fd, buffer, sizeof(buffer), 0) > 0)
			m_datagrams.Stamp();
	}

	int m_fd;
	std::thread m_thread;
};

struct TSetup
{
	CScratchDir dir;
	CFrontProcess front;
	COrvexFtdcMdApi *api = nullptr;
	std::unique_ptr<CTickSpi> spi;
	std::unique_ptr<CRawUdpReceiver> raw;
};
TSetup *g_setup;

void BM_UdpTickToOnRtnDepthMarketData(benchmark::State &state)
{
	MeasurePairedTicks(state, g_setup->front, kIterations, 'U', g_setup->spi->m_ticks, 'V', g_setup->raw->m_datagrams);
}

}  // namespace

int main(int argc, char **argv)
{
	benchmark::Initialize(&argc, argv);
	g_setup = new TSetup;
	g_setup->api = COrvexFtdcMdApi::CreateFtdcMdApi(g_setup->dir.c_str(), true, false);
	g_setup->spi.reset(new CTickSpi(g_setup->api));
	g_setup->api->RegisterSpi(g_setup->spi.get());
	std::string location = g_setup->front.Location();
	g_setup->api->RegisterFront(&location[0]);
	g_setup->api->Init();
	g_setup->front.Read();  // ready: the login is answered
	g_setup->front.Send('S');
	g_setup->front.Read();
	int64_t start = NowNs();
	while (!g_setup->spi->m_subscribed)
		if (NowNs() - start > 10 * kGiveUpNs)
			abort();
	g_setup->front.Send('L');
	g_setup->front.Read();  // the UDP login has arrived and is answered
	g_setup->raw.reset(new CRawUdpReceiver(g_setup->front));

	benchmark::RegisterBenchmark("BM_UdpTickToOnRtnDepthMarketData", BM_UdpTickToOnRtnDepthMarketData)
		->Iterations(kIterations)->UseRealTime();
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();

	g_setup->api->Release();
	g_setup->api = nullptr;
	g_setup->raw.reset();
	delete g_setup;
	return 0;
}
