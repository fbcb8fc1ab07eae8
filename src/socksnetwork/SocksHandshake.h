// The SOCKS 4, 4a and 5 client exchanges as free functions over a connected, non-blocking
// descriptor. They block their caller (connecter threads only) for at most the SOCKS wait
// per step. The text and errno of the last failure are kept per thread, so handshakes run
// by two connecter threads at once never mix their diagnostics.
#ifndef ORVEX_SOCKSNETWORK_SOCKSHANDSHAKE_H
#define ORVEX_SOCKSNETWORK_SOCKSHANDSHAKE_H

#include <stddef.h>
#include <sys/time.h>

// Result codes of socks4_connect and socks5_connect.
const int SOCKS_OK = 0;
const int SOCKS_RESOLVE_FAILED = 1;
const int SOCKS_FAILED = 2;
const int SOCKS_HOST_TOO_LONG = 3;
const int SOCKS_READ_TIMEOUT = 4;
const int SOCKS_READ_EXCEPTION = 5;

// Bits of socket_ready's result.
const int SOCKET_READABLE = 1;
const int SOCKET_WRITABLE = 2;
const int SOCKET_EXCEPTION = 4;

const int SOCKS_INFO_SIZE = 500;

// Text of the last SOCKS outcome (a failure, or the grant of a SOCKS 4 request).
extern thread_local char socksinfo[SOCKS_INFO_SIZE];
// errno kept by the last failure that involved a system call.
extern thread_local int syscode;

int socks4_connect(int fd, const char *user, const char *host, int port, bool socks4a);
int socks5_connect(int fd, const char *user, const char *password, const char *host, int port,
                   bool localResolve);

// Readiness of readFd for reading / writeFd for writing (-1 leaves a side out): the bits
// above, 0 on time-out, -1 on failure or when both are -1. timeoutMs < 0 waits for ever.
int socket_ready(int readFd, int writeFd, int timeoutMs);
// Reads exactly n bytes, each wait up to timeoutMs: 0 with *nread = n, or -1.
int blockread_all(int fd, char *buffer, int n, int *nread, long timeoutMs);

struct timeval get_tvnow();
long get_tvdiff(struct timeval newer, struct timeval older);
size_t socks_strlcat(char *dst, const char *src, size_t size);

const char *GetProxyInfo();
int GetProxyErrorCode();

#endif
