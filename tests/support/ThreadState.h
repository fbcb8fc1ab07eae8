// The scheduler's state letter of one of this process's threads ('R' running, 'S' asleep,
// ...), read from /proc; '?' when it cannot be read. Lets a test see that a waiter sleeps
// instead of spinning, without timing anything.
#ifndef ORVEX_TESTS_THREADSTATE_H
#define ORVEX_TESTS_THREADSTATE_H

#include <sys/types.h>

#include <fstream>
#include <iterator>
#include <string>

inline char ThreadState(pid_t tid)
{
	std::ifstream stat("/proc/self/task/" + std::to_string(tid) + "/stat");
	std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
	size_t end = text.rfind(')');
	return end == std::string::npos || end + 2 >= text.size() ? '?' : text[end + 2];
}

#endif
