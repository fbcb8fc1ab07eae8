/*
 * Carries out the client side of the SOCKS 4, 4a and 5 connect exchanges on a descriptor already
 * connected to the proxy. SendRequest waits for writability and then sends each request whole.
 * blockread_all reads each reply, waiting through socket_ready and taking exactly the bytes asked
 * for. socket_ready also watches the connecter's interrupt descriptor, so a stopping connecter
 * ends any wait. Each exchange returns a SOCKS_ result, with the last error number in syscode and
 * a readable message in socksinfo.
 */
#include "socksnetwork/SocksHandshake.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <sys/socket.h>
#include <time.h>

#include "event/Clock.h"
#include "network/ConnectInterrupt.h"
#include "network/HostResolver.h"
#include "utility/TestHooks.h"

// These are thread-local, so connecters on different threads never overwrite each other's report.
// GetProxyInfo and GetProxyErrorCode read the calling thread's values.
thread_local char socksinfo[SOCKS_INFO_SIZE];
thread_local int syscode;

// A SOCKS 5 length field is one byte; longer names and credentials cannot be sent.
static const size_t SOCKS5_MAX_FIELD = 255;

struct timeval get_tvnow()
{
	struct timeval tv;
	// Whole seconds only: tv_usec is always 0, so get_tvdiff results are multiples of 1000 ms.
	tv.tv_sec = time(nullptr);
	tv.tv_usec = 0;
	return tv;
}

long get_tvdiff(struct timeval newer, struct timeval older)
{
	return (newer.tv_sec - older.tv_sec) * 1000 + (newer.tv_usec - older.tv_usec) / 1000;
}

size_t socks_strlcat(char *dst, const char *src, size_t size)
{
	size_t dlen = strnlen(dst, size);
	size_t slen = strlen(src);
	// When dst has no terminator within size, nothing is written. E.g. with size 254, an empty dst
	// and a 300-character src, 253 characters are copied and 300 is returned; a result at or above
	// size shows truncation.
	if (dlen == size)
		return size + slen;
	size_t room = size - dlen - 1;
	size_t copy = slen < room ? slen : room;
	memcpy(dst + dlen, src, copy);
	dst[dlen + copy] = '\0';
	return dlen + slen;
}

const char *GetProxyInfo()
{
	return socksinfo;
}

int GetProxyErrorCode()
{
	return syscode;
}

// poll rather than select, so that a descriptor number above 1023 is no hazard. The bits
// mean what select would have said: a socket with a pending error or a hang-up is readable
// and writable (the next call reports it), urgent data is the exceptional condition. A
// stopping connecter (its interrupt descriptor readable) fails the wait at once.
int socket_ready(int readFd, int writeFd, int timeoutMs)
{
	if (readFd == -1 && writeFd == -1)
		return -1;
	long long start = CClock::GetRealMonotonicMs();
	int left = timeoutMs;
	for (;;) {
		struct pollfd p[3];
		// poll skips entries with a negative descriptor, so passing -1 turns off the read or the
		// write side.
		p[0].fd = readFd;
		p[0].events = POLLIN | POLLPRI;
		p[0].revents = 0;
		p[1].fd = writeFd;
		p[1].events = POLLOUT | POLLPRI;
		p[1].revents = 0;
		p[2].fd = GetConnectInterruptFd();
		p[2].events = POLLIN;
		p[2].revents = 0;
		// A negative timeoutMs waits without limit.
		int n = poll(p, 3, timeoutMs < 0 ? -1 : left);
		if (n < 0) {
			syscode = errno;
			if (errno != EAGAIN && errno != EINTR)
				return -1;
			// After an interruption the remaining time is recomputed from the monotonic clock, so
			// repeated signals cannot stretch the timeout.
			if (timeoutMs > 0) {
				left = timeoutMs - static_cast<int>(CClock::GetRealMonotonicMs() - start);
				if (left <= 0)
					return -1;
			}
			continue;
		}
		if (n == 0)
			return 0;
		// The interrupt is checked before the sockets, so a stop wins even when data is ready.
		if (p[2].revents & POLLIN) {
			syscode = EINTR;
			return -1;
		}
		if ((p[0].revents | p[1].revents) & POLLNVAL) {
			syscode = EBADF;
			return -1;
		}
		int bits = 0;
		if (p[0].revents & (POLLIN | POLLHUP | POLLERR))
			bits |= SOCKET_READABLE;
		if (p[1].revents & (POLLOUT | POLLHUP | POLLERR))
			bits |= SOCKET_WRITABLE;
		if ((p[0].revents | p[1].revents) & POLLPRI)
			bits |= SOCKET_EXCEPTION;
		return bits;
	}
}

int blockread_all(int fd, char *buffer, int n, int *nread, long timeoutMs)
{
	*nread = 0;
	int got = 0;
	while (got < n) {
		// The timeout applies to each wait, not to the whole read, so a reply arriving in many
		// small pieces can take longer than timeoutMs in total.
		if (socket_ready(fd, -1, static_cast<int>(timeoutMs)) <= 0)
			return -1;
		// Never more than what is still missing: the bytes after a reply are the
		// destination's and belong to the channel.
		ssize_t r = recv(fd, buffer + got, n - got, MSG_DONTWAIT);
		if (r < 0) {
			if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)
				continue;
			syscode = errno;
			return -1;
		}
		// An orderly close by the proxy before n bytes have arrived is a failure.
		if (r == 0) {
			syscode = errno;
			return -1;
		}
		got += static_cast<int>(r);
	}
	*nread = n;
	return 0;
}

// Waits until writable, then sends the whole request; false with syscode set otherwise.
static bool SendRequest(int fd, const void *data, size_t length)
{
	// The result must be exactly SOCKET_WRITABLE, so an exception bit alongside writability also
	// fails.
	if (socket_ready(-1, fd, g_nSocksWaitMs) != SOCKET_WRITABLE) {
		syscode = errno;
		return false;
	}
	for (;;) {
		ssize_t n = send(fd, data, length, MSG_DONTWAIT | MSG_NOSIGNAL);
		if (n < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)) {
			// A full send buffer is waited for, not spun on.
			if (errno != EINTR && socket_ready(-1, fd, g_nSocksWaitMs) != SOCKET_WRITABLE) {
				syscode = errno;
				return false;
			}
			continue;
		}
		// A short send is not continued: anything but the full length fails.
		if (n != static_cast<ssize_t>(length)) {
			syscode = errno;
			return false;
		}
		return true;
	}
}

// The last IPv4 address the lookup answers for host, into address[0..3].
static bool ResolveLast(const char *host, unsigned char *address)
{
	struct in_addr answer;
	if (!CHostResolver::LookUpLast(host, &answer))
		return false;
	memcpy(address, &answer, 4);
	return true;
}

static void PutPort(unsigned char *at, int port)
{
	// Network byte order: port 1080 becomes 0x04, 0x38.
	at[0] = static_cast<unsigned char>((port >> 8) & 0xFF);
	at[1] = static_cast<unsigned char>(port & 0xFF);
}

static int GetPort(const unsigned char *at)
{
	return (at[0] << 8) | at[1];
}

int socks4_connect(int fd, const char *user, const char *host, int port, bool socks4a)
{
	// 8 header bytes, a user id of at most 253 characters and its terminator.
	unsigned char request[262];
	// Version 4 and command 1 (connect), followed by the port and the IPv4 address.
	request[0] = 4;
	request[1] = 1;
	PutPort(request + 2, port);

	if (socks4a) {
		request[4] = 0;
		request[5] = 0;
		request[6] = 0;
		request[7] = 1;
	} else if (!ResolveLast(host, request + 4)) {
		syscode = errno;
		return SOCKS_RESOLVE_FAILED;
	}

	char userId[254];
	userId[0] = '\0';
	if (user != nullptr)
		socks_strlcat(userId, user, sizeof(userId));
	size_t userLength = strlen(userId);
	memcpy(request + 8, userId, userLength + 1);
	// 8 header bytes, then the user id and its terminator; e.g. the user "bob" gives 12 bytes.
	size_t length = 9 + userLength;

	size_t hostLength = strlen(host);
	bool hostApart = false;
	if (socks4a) {
		// E.g. a 253-character user id fills all 262 bytes, so the host then goes out in a second
		// send.
		if (length + hostLength + 1 <= sizeof(request)) {
			memcpy(request + length, host, hostLength + 1);
			length += hostLength + 1;
		} else {
			hostApart = true;
		}
	}

	if (!SendRequest(fd, request, length))
		return SOCKS_FAILED;
	if (hostApart && !SendRequest(fd, host, hostLength + 1))
		return SOCKS_FAILED;

	unsigned char reply[8];
	int got = 0;
	// The first byte of the reply must be 0; byte 1 is the status, where 90 means granted.
	if (blockread_all(fd, reinterpret_cast<char *>(reply), 8, &got, g_nSocksWaitMs) != 0 ||
	    got != 8 || reply[0] != 0)
		return SOCKS_FAILED;

	int code = reply[1];
	if (code == 90) {
		snprintf(socksinfo, sizeof(socksinfo), "%s",
		         socks4a ? "SOCKS4a request granted.\n" : "SOCKS4 request granted.\n");
		return SOCKS_OK;
	}
	const char *reason;
	switch (code) {
	case 91:
		reason = "request rejected or failed.";
		break;
	case 92:
		reason = "request rejected because SOCKS server cannot connect to identd on the client.";
		break;
	case 93:
		reason = "request rejected because the client program and identd report different "
		         "user-ids.";
		break;
	default:
		reason = "Unknown.";
		break;
	}
	snprintf(socksinfo, sizeof(socksinfo), "Can't complete SOCKS4 connection to %d.%d.%d.%d:%d. (%d), %s",
	         reply[4], reply[5], reply[6], reply[7], GetPort(reply + 2), code, reason);
	return SOCKS_FAILED;
}

static int Fail5(const char *text)
{
	snprintf(socksinfo, sizeof(socksinfo), "%s", text);
	return SOCKS_FAILED;
}

int socks5_connect(int fd, const char *user, const char *password, const char *host, int port,
                   bool localResolve)
{
	size_t hostLength = strlen(host);
	// The domain form carries the host length in one byte; with localResolve the host is sent as
	// an address instead.
	if (!localResolve && hostLength >= 256)
		return SOCKS_HOST_TOO_LONG;
	if (user == nullptr)
		user = "";
	if (password == nullptr)
		password = "";
	size_t userLength = strlen(user);
	size_t passwordLength = strlen(password);
	// The one-byte lengths would wrap and the proxy would read another request.
	if (userLength > SOCKS5_MAX_FIELD || passwordLength > SOCKS5_MAX_FIELD)
		return Fail5("SOCKS5 user name or password longer than 255 bytes.");

	// Large enough for the sub-negotiation (3 + 255 + 255) and for the longest reply.
	unsigned char buffer[3 + 2 * SOCKS5_MAX_FIELD];
	bool withUser = userLength > 0;
	buffer[0] = 5;
	// The greeting lists methods: no authentication (0), plus user name and password (2) only when
	// a user is given. Without a user, just 3 bytes go out.
	buffer[1] = withUser ? 2 : 1;
	buffer[2] = 0;
	buffer[3] = 2;
	if (!SendRequest(fd, buffer, withUser ? 4 : 3))
		return SOCKS_FAILED;

	// Failure, timeout and an exceptional condition are told apart so that each gets its own
	// result.
	int ready = socket_ready(fd, -1, g_nSocksWaitMs);
	if (ready < 0)
		return Fail5("SOCKS5 nothing to read");
	if (ready == 0) {
		Fail5("SOCKS5 read timeout");
		return SOCKS_READ_TIMEOUT;
	}
	if (ready & SOCKET_EXCEPTION) {
		Fail5("SOCKS5 read error occured");
		return SOCKS_READ_EXCEPTION;
	}

	char *in = reinterpret_cast<char *>(buffer);
	int got = 0;
	if (blockread_all(fd, in, 2, &got, g_nSocksWaitMs) != 0 || got != 2)
		return Fail5("Unable to receive initial SOCKS5 response.");
	if (buffer[0] != 5)
		return Fail5("Received invalid version in initial SOCKS5 response.");

	switch (buffer[1]) {
	case 0:
		break;
	case 1:
		return Fail5("SOCKS5 GSSAPI per-message authentication is not supported.");
	case 2: {
		size_t at = 0;
		// Sub-negotiation version 1, then the length-prefixed user and password; e.g. "ab" and
		// "xyz" make 1, 2, a, b, 3, x, y, z.
		buffer[at++] = 1;
		buffer[at++] = static_cast<unsigned char>(userLength);
		memcpy(buffer + at, user, userLength);
		at += userLength;
		buffer[at++] = static_cast<unsigned char>(passwordLength);
		memcpy(buffer + at, password, passwordLength);
		at += passwordLength;
		bool sent = SendRequest(fd, buffer, at);
		// The request held the password in clear.
		explicit_bzero(buffer, at);
		if (!sent)
			return SOCKS_FAILED;
		if (blockread_all(fd, in, 2, &got, g_nSocksWaitMs) != 0 || got != 2)
			return Fail5("Unable to receive SOCKS5 sub-negotiation response.");
		// Byte 1 of the sub-negotiation reply is 0 on success.
		if (buffer[1] != 0) {
			snprintf(socksinfo, sizeof(socksinfo), "User was rejected by the SOCKS5 server (%d %d).",
			         buffer[0], buffer[1]);
			return SOCKS_FAILED;
		}
		break;
	}
	case 255:
		if (!withUser)
			return Fail5("No authentication method was acceptable. (It is quite likely that the "
			             "SOCKS5 server wanted a username/password, since none was supplied to "
			             "the server on this connection.)");
		return Fail5("No authentication method was acceptable.");
	default:
		return Fail5("Undocumented SOCKS5 mode attempted to be used by server.");
	}

	size_t length = 0;
	buffer[length++] = 5;
	buffer[length++] = 1;
	buffer[length++] = 0;
	// Address type 3 sends the name for the proxy to resolve; type 1 sends an IPv4 address
	// resolved here.
	if (!localResolve) {
		buffer[length++] = 3;
		buffer[length++] = static_cast<unsigned char>(hostLength);
		memcpy(buffer + length, host, hostLength);
		length += hostLength;
	} else {
		buffer[length++] = 1;
		if (!ResolveLast(host, buffer + length)) {
			syscode = errno;
			return SOCKS_RESOLVE_FAILED;
		}
		length += 4;
	}
	PutPort(buffer + length, port);
	length += 2;
	if (!SendRequest(fd, buffer, length))
		return SOCKS_FAILED;

	static const char TEXT_NO_ACK[] = "Failed to receive SOCKS5 connect request ack.";
	// 10 bytes is the whole reply when the bound address is IPv4: 4 header bytes, 4 address bytes
	// and the port.
	if (blockread_all(fd, in, 10, &got, g_nSocksWaitMs) != 0 || got != 10)
		return Fail5(TEXT_NO_ACK);
	if (buffer[0] != 5)
		return Fail5("SOCKS5 reply has wrong version, version should be 5.");
	if (buffer[1] != 0) {
		snprintf(socksinfo, sizeof(socksinfo), "Can't complete SOCKS5 connection to %d.%d.%d.%d:%d. (%d)",
		         buffer[4], buffer[5], buffer[6], buffer[7], GetPort(buffer + 8), buffer[1]);
		return SOCKS_FAILED;
	}

	// The rest of the bound address is read and dropped, so that the channel starts at the
	// destination's first byte. 10 bytes are in; at most 255 + 7 make a whole reply.
	int more = 0;
	// Type 3 has a length byte, so its reply is nameLength + 7 bytes; e.g. a 20-character name
	// makes 27 bytes, 17 more. Type 4 (IPv6) makes 22 bytes, 12 more.
	if (buffer[3] == 3) {
		int nameLength = buffer[4];
		if (nameLength + 7 > 10)
			more = nameLength - 3;
	} else if (buffer[3] == 4) {
		more = 12;
	}
	if (more > 0 && (blockread_all(fd, in + 10, more, &got, g_nSocksWaitMs) != 0 || got != more))
		return Fail5(TEXT_NO_ACK);
	return SOCKS_OK;
}
