// Checks a child's fatal report: exactly one line "<kind>:<message> in line <n> of file
// <path>\n" on standard output, the path ending in the given file, and the process
// stopped by the abort.
#ifndef ORVEX_TESTS_DATASTRUCT_FATALREPORT_H
#define ORVEX_TESTS_DATASTRUCT_FATALREPORT_H

#include <signal.h>

#include <string>

#include "support/ChildProcess.h"

inline bool IsFatalReport(const ChildResult &r, const char *kind, const std::string &message,
	const char *file)
{
	if (r.exited || r.status != SIGABRT)
		return false;
	std::string head = std::string(kind) + ":" + message + " in line ";
	if (r.out.compare(0, head.size(), head) != 0)
		return false;
	size_t digits = r.out.find_first_not_of("0123456789", head.size());
	if (digits == head.size() || r.out[head.size()] == '0' ||
		r.out.compare(digits, 9, " of file ") != 0)
		return false;
	// The path is the compiler's, so only its end is fixed.
	std::string path = r.out.substr(digits + 9);
	std::string tail = std::string(file) + "\n";
	return path.size() >= tail.size() && path.compare(path.size() - tail.size(), tail.size(), tail) == 0 &&
		path.find('\n') == path.size() - 1 && (path.size() == tail.size() || path[path.size() - tail.size() - 1] == '/');
}

#endif
