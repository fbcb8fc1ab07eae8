// Feeds arbitrary bytes to the name-server reply reader, cut into pieces whose sizes come
// from the input itself, as a direct and as a proxied name server.
#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

#include "network/ServiceName.h"
#include "nsprotocol/NsReplyReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static CServiceName proxied("socks5://10.0.0.8:9000/user:secret@10.0.0.9:1080");
	if (size == 0)
		return 0;
	// First byte: the largest piece (1..256) and whether the server was proxied.
	size_t step = (data[0] & 0x7F) * 2 + 1;
	const CServiceName *nameServer = (data[0] & 0x80) ? &proxied : nullptr;
	CNsReplyReader reader;
	std::vector<std::string> fronts;
	size_t at = 1;
	size_t cut = step;
	while (at < size) {
		size_t n = size - at < cut ? size - at : cut;
		reader.Feed(reinterpret_cast<const char *>(data + at), static_cast<int>(n), nameServer, &fronts);
		at += n;
		// Vary the piece sizes with the bytes just read.
		cut = 1 + (data[at - 1] % step);
	}
	for (const std::string &f : fronts) {
		CServiceName parsed(f.c_str());
		if (!parsed.IsValid())
			__builtin_trap();
	}
	return 0;
}
