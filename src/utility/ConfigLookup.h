// Looks one key up in a name=value file, reading the file anew on each call. Any failure
// (no file, a line without a key, no such key) stops the process with a run-time error.
// Stateless: any thread.
#ifndef ORVEX_UTILITY_CONFIGLOOKUP_H
#define ORVEX_UTILITY_CONFIGLOOKUP_H

// Copies the value of the first line whose key is exactly name into value, at most
// size - 1 characters, always terminated, the rest of value filled with terminators.
void GetConfigString(const char *fileName, const char *name, char *value, int size);
// The decimal number at the start of the value (0 when there is none).
int GetConfigInt(const char *fileName, const char *name);

#endif
