#include "utility/VersionReport.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "utility/MonitorIndexKinds.h"

const char VERSION_TEXT[] = "orvex_api_1.0.0_release_20261214";

void showVersion(int argc, char **argv)
{
	if (argc == 2 && strcmp(argv[1], "-v") == 0) {
		printf("%s version: %s\n", argv[0], VERSION_TEXT);
		exit(0);
	}
	// Lives as long as the process.
	new CStringMonitorIndex("Version", VERSION_TEXT, 36000);
}
