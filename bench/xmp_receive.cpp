// Cost of cutting a received stream into XMP frames and routing them, and of sending a
// frame down an XMP layer into a channel protocol's write cache.
#include <benchmark/benchmark.h>

#include <string.h>

#include <string>

#include "XMPFrame.h"
#include "channelprotocol/ChannelProtocol.h"
#include "channelprotocol/Protocol.h"
#include "datastruct/Package.h"
#include "event/SelectReactor.h"
#include "network/Channel.h"
#include "xmpprotocol/XMPProtocol.h"

namespace {

// A top layer that only adds the length of each package handed up to it to bytes and returns 0.
class CSinkLayer : public CProtocol
{
public:
	explicit CSinkLayer(CReactor *reactor) : CProtocol(reactor, 0, nullptr, nullptr) {}
	int HandlePackage(CPackage *package, CProtocol *) override
	{
		bytes += package->Length();
		return 0;
	}
	long bytes = 0;
};

// A channel where reading yields 0 bytes, every write reports its full length as written, and the
// channel always counts as available and connected.
class CNullChannel : public CChannel
{
public:
	CNullChannel() : CChannel(CHANNEL_TYPE_STREAM, 99) {}

protected:
	int ReadImp(int, char *) override { return 0; }
	int WriteImp(int length, char *) override { return length; }
	bool AvailableImp() override { return true; }
	bool DisconnectImp() override { return false; }
	bool CheckConnectionImp() override { return true; }
};

void BM_XMPReceive(benchmark::State &state)
{
	const int body = static_cast<int>(state.range(0));
	CSelectReactor reactor;
	CXMPProtocol xmp(&reactor);
	CSinkLayer sink(&reactor);
	// The sink is attached above the XMP layer with 2, the same number the test frames are built
	// with below.
	sink.AttachLower(&xmp, 2);
	std::string frame = XMPFrame(2, std::string(static_cast<size_t>(body), 'x'));
	std::string stream;
	// The stream holds only whole frames and never more than 4358 bytes, the size the channel
	// protocol is given in the send benchmark.
	while (stream.size() + frame.size() <= 4358)
		stream += frame;
	CPackage lower;
	lower.ConstructAllocate(static_cast<int>(stream.size()), 0);
	for (auto _ : state) {
		// The package is resized and refilled on every turn, so each turn hands the XMP layer the
		// same stream from its start.
		lower.Allocate(static_cast<int>(stream.size()));
		memcpy(lower.Address(), stream.data(), stream.size());
		xmp.HandlePackage(&lower, nullptr);
	}
	// This counts the stream's bytes, frame headers included, not just the bodies.
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * stream.size());
	sink.DetachLower(&xmp);
}
BENCHMARK(BM_XMPReceive)->Arg(16)->Arg(200)->Arg(4096);

void BM_XMPSendIntoCache(benchmark::State &state)
{
	const int body = static_cast<int>(state.range(0));
	CSelectReactor reactor;
	CNullChannel channel;
	CChannelProtocol bottom(&reactor, &channel, 4358);
	CXMPProtocol xmp(&reactor);
	xmp.AttachLower(&bottom, 0);
	CSinkLayer upper(&reactor);
	upper.AttachLower(&xmp, 2);
	CPackage pkg;
	// The package keeps the header room the upper layer reports ahead of its body.
	pkg.ConstructAllocate(body, upper.GetHeaderRoom());
	for (auto _ : state) {
		pkg.Allocate(body);
		xmp.Push(&pkg, &upper);
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body);
	// Layers come apart top first, the reverse of how they were attached.
	upper.DetachLower(&xmp);
	xmp.DetachLower(&bottom);
}
BENCHMARK(BM_XMPSendIntoCache)->Arg(16)->Arg(200)->Arg(4096);

} // namespace
