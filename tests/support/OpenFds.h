// Counts this process's open descriptors, for tests that prove nothing leaks. Any thread;
// the count is a snapshot of /proc/self/fd.
#ifndef ORVEX_TESTS_SUPPORT_OPENFDS_H
#define ORVEX_TESTS_SUPPORT_OPENFDS_H

// Every open descriptor.
int CountOpenFds();
// Sockets only: what network code leaks. Pipes and files that runtimes (the sanitizers) open
// for a moment on threads of their own do not count.
int CountOpenSockets();

#endif
