#include "support/OpenFds.h"

#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

namespace {

// Counts the entries of /proc/self/fd that match; the directory's own descriptor is one.
template <class Match> int CountFds(Match match)
{
	int n = 0;
	DIR *d = opendir("/proc/self/fd");
	if (d == nullptr)
		return -1;
	while (dirent *e = readdir(d)) {
		if (e->d_name[0] != '.' && match(e->d_name))
			n++;
	}
	closedir(d);
	return n;
}

} // namespace

int CountOpenFds()
{
	return CountFds([](const char *) { return true; });
}

int CountOpenSockets()
{
	return CountFds([](const char *name) {
		std::string path = std::string("/proc/self/fd/") + name;
		char target[64];
		ssize_t n = readlink(path.c_str(), target, sizeof(target) - 1);
		return n > 0 && strncmp(target, "socket:", 7) == 0;
	});
}
