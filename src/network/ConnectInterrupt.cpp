/*
 * Keeps one interrupt descriptor per thread, initially -1.
 */
#include "network/ConnectInterrupt.h"

static thread_local int t_nInterruptFd = -1;

void SetConnectInterruptFd(int fd)
{
	t_nInterruptFd = fd;
}

int GetConnectInterruptFd()
{
	return t_nInterruptFd;
}
