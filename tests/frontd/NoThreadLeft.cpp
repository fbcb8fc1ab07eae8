// Linked into the examples by the test that runs them: when the program ends after Release,
// no thread of the library may be left. Runs in the main thread at static destruction.
#include <stdio.h>
#include <unistd.h>

#include "support/OpenFds.h"

namespace {

struct TNoThreadLeft
{
	~TNoThreadLeft()
	{
		if (!WaitForThreadsAtMost(1, 5000))
		{
			fprintf(stderr, "threads left at exit: %d\n", CountThreads() - 1);
			fflush(nullptr);
			_exit(3);
		}
	}
} g_noThreadLeft;

}  // namespace
