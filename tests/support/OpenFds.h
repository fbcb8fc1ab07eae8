// Counts this process's open descriptors and threads, for tests that prove nothing leaks.
// Any thread; a count is a snapshot of /proc/self.
#ifndef ORVEX_TESTS_SUPPORT_OPENFDS_H
#define ORVEX_TESTS_SUPPORT_OPENFDS_H

// Every open descriptor.
int CountOpenFds();
// Sockets only: what network code leaks. Pipes and files that runtimes (the sanitizers) open
// for a moment on threads of their own do not count.
int CountOpenSockets();
// Every thread of the process.
int CountThreads();
// A joined thread stays listed until the kernel has reaped it, a moment after the join, and
// one that ended just before a count was taken may still be in it: a count after a release
// only has to come down to one taken before, in time. False when it has not.
bool WaitForThreadsAtMost(int count, int timeoutMs = 20000);

#endif
