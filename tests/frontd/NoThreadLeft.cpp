// Linked into the examples by the test that runs them: when the program ends after Release,
// no thread of the library may be left. Runs in the main thread at static destruction.
#include <dirent.h>
#include <stdio.h>
#include <unistd.h>

namespace {

int CountThreads()
{
	DIR *tasks = opendir("/proc/self/task");
	if (tasks == nullptr)
		return -1;
	int count = 0;
	while (const dirent *entry = readdir(tasks))
		count += entry->d_name[0] != '.';
	closedir(tasks);
	return count;
}

struct TNoThreadLeft
{
	~TNoThreadLeft()
	{
		// A joined thread stays listed until the kernel has reaped it, a moment after the join.
		int threads = CountThreads();
		for (int wait = 0; threads != 1 && wait < 500; wait++)
		{
			usleep(10000);
			threads = CountThreads();
		}
		if (threads != 1)
		{
			fprintf(stderr, "threads left at exit: %d\n", threads - 1);
			fflush(nullptr);
			_exit(3);
		}
	}
} g_noThreadLeft;

}  // namespace
