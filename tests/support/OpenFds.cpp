/*
 * Counts this process's descriptors, sockets and threads by listing /proc/self/fd or
 * /proc/self/task. A match predicate chooses which entries count, and the thread wait polls the
 * count until it falls to a bound.
 */
#include "support/OpenFds.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "support/WaitFor.h"

namespace {

// Counts the entries of a /proc/self directory that match; for /proc/self/fd the
// directory's own descriptor is one.
template <class Match> int CountEntries(const char *path, Match match)
{
	int n = 0;
	DIR *d = opendir(path);
	if (d == nullptr)
		return -1;
	while (dirent *e = readdir(d)) {
		// Names starting with a dot, such as "." and "..", are never counted.
		if (e->d_name[0] != '.' && match(e->d_name))
			n++;
	}
	closedir(d);
	return n;
}

bool Any(const char *)
{
	return true;
}

} // namespace

int CountOpenFds()
{
	return CountEntries("/proc/self/fd", Any);
}

int CountOpenSockets()
{
	return CountEntries("/proc/self/fd", [](const char *name) {
		std::string path = std::string("/proc/self/fd/") + name;
		char target[64];
		ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
		// A socket descriptor's link target starts with "socket:".
		return n > 0 && strncmp(target, "socket:", 7) == 0;
	});
}

int CountThreads()
{
	return CountEntries("/proc/self/task", Any);
}

bool WaitForThreadsAtMost(int count, int timeoutMs)
{
	return WaitFor([count] { return CountThreads() <= count; }, timeoutMs);
}
