// Cost of reading a name server's reply (whole, and cut into pieces of a few bytes) and of
// the client side of a SOCKS 5 exchange with user and password over a local socket pair.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "nsprotocol/NsReplyReader.h"
#include "socksnetwork/SocksHandshake.h"

namespace {

// The largest reply: kind 1, 127 fronts 10.0.x.y, ports 8000 + i (low byte first).
std::string FullReply()
{
	std::string reply = {'\x01', '\x7F'};
	for (int i = 0; i < 127; i++) {
		int port = 8000 + i;
		reply += {'\x0A', '\x00', static_cast<char>(i / 256), static_cast<char>(i % 256),
		          static_cast<char>(port & 0xFF), static_cast<char>(port >> 8)};
	}
	return reply;
}

void BM_NsReplyInPieces(benchmark::State &state)
{
	const std::string reply = FullReply();
	const size_t piece = static_cast<size_t>(state.range(0));
	std::vector<std::string> fronts;
	fronts.reserve(127);
	for (auto _ : state) {
		CNsReplyReader reader;
		fronts.clear();
		for (size_t at = 0; at < reply.size(); at += piece) {
			size_t n = reply.size() - at < piece ? reply.size() - at : piece;
			reader.Feed(reply.data() + at, static_cast<int>(n), nullptr, &fronts);
		}
		benchmark::DoNotOptimize(fronts.data());
	}
	state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(reply.size()));
	state.counters["fronts/s"] = benchmark::Counter(static_cast<double>(state.iterations()) * 127,
	                                                benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NsReplyInPieces)->Arg(764)->Arg(64)->Arg(7)->Arg(1);

void BM_Socks5HandshakeWithPassword(benchmark::State &state)
{
	// Method 2 chosen, credentials accepted, bound address as a 9-character name.
	const std::string replies = std::string("\x05\x02\x01\x00\x05\x00\x00\x03\x09", 9) + "bound.lan" +
	                            std::string("\x04\x38", 2);
	for (auto _ : state) {
		int sv[2];
		socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv);
		fcntl(sv[0], F_SETFL, O_NONBLOCK);
		send(sv[1], replies.data(), replies.size(), 0);
		int rc = socks5_connect(sv[0], "trader", "secret", "front.example", 443, false);
		benchmark::DoNotOptimize(rc);
		close(sv[0]);
		close(sv[1]);
	}
}
BENCHMARK(BM_Socks5HandshakeWithPassword);

} // namespace
