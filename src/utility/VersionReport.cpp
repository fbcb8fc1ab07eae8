#include "utility/VersionReport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "utility/BuildVersion.h"
#include "utility/MonitorIndexKinds.h"

// One text for both libraries: the build compiles it once into the core they both carry.
const char VERSION_TEXT[] = "ORVEX User API " ORVEX_VERSION_NUMBER " " ORVEX_EDITION " " __DATE__ " " __TIME__;

void showVersion(int argc, char **argv)
{
	if (argc == 2 && strcmp(argv[1], "-v") == 0) {
		printf("%s version: %s\n", argv[0], VERSION_TEXT);
		exit(0);
	}
	// Lives as long as the process.
	new CStringMonitorIndex("Version", VERSION_TEXT, 36000);
}
