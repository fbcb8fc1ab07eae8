// Test-only settings of the TCP transport. Not part of any public header; the tests use
// them to shorten blocking waits and to answer host lookups without a resolver.
#ifndef ORVEX_TCPNETWORK_TCPTESTHOOKS_H
#define ORVEX_TCPNETWORK_TCPTESTHOOKS_H

#include <netinet/in.h>

// Longest wait for a connection to complete, in milliseconds (5000).
extern int g_nTcpConnectWaitMs;

// Resolves a host name to its first IPv4 address; true on success. Null: getaddrinfo.
typedef bool (*TTcpResolver)(const char *host, struct in_addr *address);
extern TTcpResolver g_pTcpResolver;

#endif
