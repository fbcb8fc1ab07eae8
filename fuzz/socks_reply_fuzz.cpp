// Plays a SOCKS proxy whose replies are arbitrary bytes: the input is queued on a socket
// pair before the client exchange runs, so every read finds its bytes at once (or fails at
// once: the waits are zero). The first byte picks the exchange.
#include <fcntl.h>
#include <stddef.h>
#include <stdint.h>
#include <sys/socket.h>
#include <unistd.h>

#include "socksnetwork/SocksHandshake.h"
#include "utility/TestHooks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0 || size > 60000)
		return 0;
	g_nSocksWaitMs = 0;
	int sv[2];
	if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0)
		return 0;
	int big = 1 << 20;
	setsockopt(sv[1], SOL_SOCKET, SO_SNDBUF, &big, sizeof(big));
	setsockopt(sv[0], SOL_SOCKET, SO_RCVBUF, &big, sizeof(big));
	fcntl(sv[0], F_SETFL, O_NONBLOCK);
	if (size > 1)
		send(sv[1], data + 1, size - 1, MSG_DONTWAIT);
	switch (data[0] % 4) {
	case 0:
		socks5_connect(sv[0], "", "", "front.lan", 8080, false);
		break;
	case 1:
		socks5_connect(sv[0], "user", "secret", "front.lan", 8080, false);
		break;
	case 2:
		socks4_connect(sv[0], "user", "127.0.0.1", 8080, false);
		break;
	default:
		socks4_connect(sv[0], "", "front.lan", 8080, true);
		break;
	}
	close(sv[0]);
	close(sv[1]);
	return 0;
}
