// Test-only settings of the library, all in one place: the lengths of the waits that block on
// a socket, the longest idle wait of the reactors, the host-name lookup, the socket calls of a
// multicast join, the clock of the event loops and the once-read firmware serials. Not part
// of any public header, and hidden from the shared libraries' symbol tables, so users never
// see them; the tests link the static core and set them from their own thread before the
// code runs.
#ifndef ORVEX_UTILITY_TESTHOOKS_H
#define ORVEX_UTILITY_TESTHOOKS_H

struct in_addr;
class CClock;

// Longest wait for a TCP connection to complete, in milliseconds (5000).
extern int g_nTcpConnectWaitMs __attribute__((visibility("hidden")));

// TLS handshake steps before giving up (31) and the longest wait of each, in ms (1000).
extern int g_nSslHandshakeAttempts __attribute__((visibility("hidden")));
extern int g_nSslHandshakeWaitMs __attribute__((visibility("hidden")));

// Longest wait of each step of a SOCKS exchange, in milliseconds (30000).
extern int g_nSocksWaitMs __attribute__((visibility("hidden")));

// Longest wait of one API connect pass for its fronts, in milliseconds (5000).
extern int g_nAPIConnectWaitMs __attribute__((visibility("hidden")));

// Longest wait of a select reactor built from now on while its next timer is not yet due, in
// milliseconds (1000); without a timer it waits until woken. A test raises it so that a
// missed wake-up shows as a hang, not as a short delay.
extern int g_nReactorMaxWaitMs __attribute__((visibility("hidden")));

// Answers every host-name lookup (TCP and UDP locations, SOCKS local resolution) with one
// IPv4 address; true on success. Null: the system's resolver.
typedef bool (*THostResolver)(const char *host, struct in_addr *address);
extern THostResolver g_pHostResolver __attribute__((visibility("hidden")));

// The socket and ioctl calls of a multicast join, so that tests can make its socket steps
// fail. Default: the system's.
typedef int (*TSocketCall)(int domain, int type, int protocol);
typedef int (*TIoctlCall)(int fd, unsigned long request, ...);
extern TSocketCall g_pMulticastSocket __attribute__((visibility("hidden")));
extern TIoctlCall g_pMulticastIoctl __attribute__((visibility("hidden")));

// The next terminal-information collection reads the processor and firmware serials again
// (they are read once per process), with the PATH of that moment.
void ForgetFirmwareSerials() __attribute__((visibility("hidden")));

// Installs clock as the default of CClock (null restores the system clock). The caller
// keeps ownership and keeps the clock alive while anything created under it runs.
void SetDefaultClock(CClock *clock) __attribute__((visibility("hidden")));

#endif
