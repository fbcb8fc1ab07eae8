// Feeds arbitrary bytes as a configuration file to the configuration reader, with the event
// monitor listening so that its error reports are formatted too, then looks names up.
// The file is an in-memory file reached through its descriptor path. The reader's texts go
// to the string pool, which by design never gives memory back, so inputs are kept short
// (lines are read in pieces of 99 characters anyway) to bound a long run's memory.
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <sys/mman.h>
#include <unistd.h>

#include "utility/Config.h"
#include "utility/EventMonitor.h"
#include "utility/Logger.h"
#include "utility/ParameterMap.h"
#include "utility/ProbeLogger.h"

namespace {

const size_t MAX_INPUT = 512;

class CDiscardProbeLogger : public CProbeLogger
{
public:
	CDiscardProbeLogger() : CProbeLogger("fuzz", 0) {}
	void SendProbeMessageImpl(const char *, int, const char *, const char *) override {}
};

class CDiscardLogger : public CLogger
{
public:
	using CLogger::output;
	int output(int, const char *, ...) override { return 0; }
};

class CDebugLevel : public CParameterMap
{
public:
	char *getConfig(const char *name, int *) override
	{
		static char debug[] = "debug";
		static char empty[] = "";
		return name[0] == 'L' ? debug : empty;
	}
};

int OpenFile()
{
	CDiscardProbeLogger *events = new CDiscardProbeLogger();
	CDebugLevel level;
	CMonitorIndex::init(nullptr, &level);
	CMonitorIndex::setProbeLogger(events);
	return memfd_create("config", 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	static int fd = OpenFile();
	static char path[64];
	if (fd < 0 || size > MAX_INPUT)
		return 0;
	snprintf(path, sizeof(path), "/proc/self/fd/%d", fd);
	if (ftruncate(fd, 0) != 0 || pwrite(fd, data, size, 0) != static_cast<ssize_t>(size))
		return 0;

	CConfig config(path);
	const char *names[] = {"a", "A", "key", " ", "", "=", "#"};
	for (const char *name : names) {
		int position = 0;
		for (int i = 0; i <= config.getItemCount(); i++)
			config.getConfig(name, &position);
	}
	CDiscardLogger logger;
	config.output(&logger, 1);
	return 0;
}
