// Test-only settings of the TLS transport; not part of any public header. The tests lower
// the handshake's waits so that a silent server does not hold the suite for 31 s.
#ifndef ORVEX_SSLNETWORK_SSLTESTHOOKS_H
#define ORVEX_SSLNETWORK_SSLTESTHOOKS_H

// Handshake steps before giving up (31) and the longest wait of each, in ms (1000).
extern int g_nSslHandshakeAttempts;
extern int g_nSslHandshakeWaitMs;

#endif
