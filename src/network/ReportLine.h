// The fatal report's line, printed without stopping the process: for faults that come
// from locations and peer input, where the connection attempt is dropped instead.
// Any thread.
#ifndef ORVEX_NETWORK_REPORTLINE_H
#define ORVEX_NETWORK_REPORTLINE_H

// Prints "RuntimeError:<msg> in line <line> of file <file>\n" on stdout and flushes.
void PrintRuntimeReport(const char *msg, int line, const char *file);

#define PRINT_RUNTIME_REPORT(msg, line) PrintRuntimeReport((msg), (line), __FILE__)

#endif
