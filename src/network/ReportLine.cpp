#include "network/ReportLine.h"

#include <stdio.h>

void PrintRuntimeReport(const char *msg, int line, const char *file)
{
	printf("RuntimeError:%s in line %d of file %s\n", msg, line, file);
	fflush(stdout);
}
