// The fatal reports' line, printed without stopping the process: for faults that come
// from locations and peer input, where the connection attempt is dropped instead.
// Any thread.
#ifndef ORVEX_NETWORK_REPORTLINE_H
#define ORVEX_NETWORK_REPORTLINE_H

// Prints "<kind>:<msg> in line <line> of file <file>\n" on stdout and flushes.
void PrintReportLine(const char *kind, const char *msg, int line, const char *file);

#define PRINT_RUNTIME_REPORT(msg, line) PrintReportLine("RuntimeError", (msg), (line), __FILE__)
#define PRINT_DESIGN_REPORT(msg, line) PrintReportLine("DesignError", (msg), (line), __FILE__)

#endif
