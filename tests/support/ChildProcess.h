// Runs a function in a forked child and captures what it printed and how it ended. Fatal
// reports go to standard output and stop the process, which a gtest death test (it matches
// standard error only) cannot see.
#ifndef ORVEX_TESTS_CHILDPROCESS_H
#define ORVEX_TESTS_CHILDPROCESS_H

#include <functional>
#include <string>

struct ChildResult
{
	std::string out;
	std::string err;
	bool exited = false; // ended through exit; otherwise killed by a signal
	int status = 0;      // exit status, or the signal number
	bool Failed() const { return !exited || status != 0; }
};

// The child runs body and then exits with status 0. Core dumps are off in the child, and a
// child still running after 60 s is killed by SIGALRM. Start threads the body needs inside
// it: a thread running at the fork may leave a lock held for ever in the child.
ChildResult RunInChild(const std::function<void()> &body);

#endif
