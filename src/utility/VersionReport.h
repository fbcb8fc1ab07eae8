// The library's version text, answered to a "-v" request or published as an index.
// Called by the program's main thread at start-up.
#ifndef ORVEX_UTILITY_VERSIONREPORT_H
#define ORVEX_UTILITY_VERSIONREPORT_H

// Version number, edition tag and the date and time of the build.
extern const char VERSION_TEXT[];

// With exactly the arguments <program> -v: prints "<program> version: <text>" and exits
// with status 0. Otherwise publishes "Version" every 36000 s and returns.
void showVersion(int argc, char **argv);

#endif
