// Test-only setting of the SOCKS transport; not part of any public header. The tests lower
// the blocking waits so that a silent proxy does not hold the suite for 30 s.
#ifndef ORVEX_SOCKSNETWORK_SOCKSTESTHOOKS_H
#define ORVEX_SOCKSNETWORK_SOCKSTESTHOOKS_H

// Longest wait of each step of a SOCKS exchange, in milliseconds (30000).
extern int g_nSocksWaitMs;

// Answers the local lookups of SOCKS 4 (and SOCKS 5 with local resolution) with the last
// IPv4 address; true on success. Null: getaddrinfo.
typedef bool (*TSocksResolver)(const char *host, unsigned char address[4]);
extern TSocksResolver g_pSocksResolver;

#endif
