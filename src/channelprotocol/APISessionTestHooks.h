// Test-only setting of the API session factory; not part of any public header. The tests
// lower the connect wait so that a silent front does not hold the suite for 5 s.
#ifndef ORVEX_NETWORK_APISESSIONTESTHOOKS_H
#define ORVEX_NETWORK_APISESSIONTESTHOOKS_H

// Longest wait of one connect pass for its fronts, in milliseconds (5000).
extern int g_nAPIConnectWaitMs;

#endif
