/*
 * Defines the test hooks with their production values: the wait lengths, no resolver override (so
 * the system's resolver answers), and the system's own socket and ioctl for multicast joins.
 */
#include "utility/TestHooks.h"

#include <sys/ioctl.h>
#include <sys/socket.h>

int g_nTcpConnectWaitMs = 5000;
int g_nSslHandshakeAttempts = 31;
int g_nSslHandshakeWaitMs = 1000;
int g_nSocksWaitMs = 30000;
int g_nAPIConnectWaitMs = 5000;
int g_nReactorMaxWaitMs = 1000;
THostResolver g_pHostResolver = nullptr;
TSocketCall g_pMulticastSocket = socket;
TIoctlCall g_pMulticastIoctl = ioctl;
