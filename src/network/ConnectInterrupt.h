// A descriptor that, once readable, tells the blocking waits of a connect attempt on this
// thread (TCP connect, TLS and SOCKS handshakes) to give up at once: the connecter thread
// names its factory's stop descriptor here, so that stopping never waits out a handshake.
// Per thread; -1 (the default) means no such descriptor.
#ifndef ORVEX_NETWORK_CONNECTINTERRUPT_H
#define ORVEX_NETWORK_CONNECTINTERRUPT_H

void SetConnectInterruptFd(int fd);
int GetConnectInterruptFd();

#endif
