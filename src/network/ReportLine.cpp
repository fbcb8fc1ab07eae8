/*
 * Writes one report line to stdout and flushes it immediately.
 */
#include "network/ReportLine.h"

#include <stdio.h>

void PrintReportLine(const char *kind, const char *msg, int line, const char *file)
{
	printf("%s:%s in line %d of file %s\n", kind, msg, line, file);
	fflush(stdout);
}
