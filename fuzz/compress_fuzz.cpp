// The compression layer's decoder on arbitrary frames (the whole XMP body: upper id,
// method, payload), each in a buffer of exactly its size so that any read past the frame
// is caught; plus the codec's round trip on the same bytes.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "channelprotocol/Protocol.h"
#include "compressprotocol/CompressProtocol.h"
#include "compressprotocol/CompressUtil.h"
#include "datastruct/Package.h"
#include "event/SelectReactor.h"

namespace {

class CCheckingUpper : public CProtocol
{
public:
	explicit CCheckingUpper(CReactor *reactor) : CProtocol(reactor, 0, nullptr, nullptr) {}
	int HandlePackage(CPackage *package, CProtocol *) override
	{
		if (package->Length() < 0 || package->Length() > CRP_WORK_AREA)
			__builtin_trap();
		volatile char sink = 0;
		for (int i = 0; i < package->Length(); i++)
			sink ^= package->Address()[i];
		(void)sink;
		delivered++;
		return 0;
	}
	int delivered = 0;
};

CSelectReactor *g_reactor = new CSelectReactor();

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size > 16384)
		return 0;
	CCompressProtocol layer(g_reactor);
	CCheckingUpper upper(g_reactor);
	upper.AttachLower(&layer, 1);
	CPackage frame;
	frame.ConstructAllocate(static_cast<int>(size), 0);
	frame.Allocate(static_cast<int>(size));
	if (size > 0)
		memcpy(frame.Address(), data, size);
	layer.HandlePackage(&frame, nullptr);
	// Exactly one frame reaches id 1 when it has a header naming it, none otherwise.
	int expected = size >= 2 && data[0] == 1 ? 1 : 0;
	if (upper.delivered != expected)
		__builtin_trap();
	upper.DetachLower(&layer);

	// Encoding then decoding gives the input back.
	if (size <= CRP_WORK_AREA / 2) {
		std::vector<unsigned char> coded(size * 2 + 1);
		unsigned long codedLength = coded.size();
		CompressUtil::Zerocompress(data, size, coded.data(), codedLength);
		std::vector<unsigned char> exact(coded.begin(), coded.begin() + codedLength);
		std::vector<unsigned char> back(size + 1);
		unsigned long backLength = back.size();
		CompressUtil::Zerodecompress(exact.data(), exact.size(), back.data(), backLength);
		if (backLength != size || (size > 0 && memcmp(back.data(), data, size) != 0))
			__builtin_trap();
	}
	return 0;
}
