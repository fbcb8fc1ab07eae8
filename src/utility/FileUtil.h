// The one way the system opens files, and the separator normalisation it applies.
// Stateless: any thread.
#ifndef ORVEX_UTILITY_FILEUTIL_H
#define ORVEX_UTILITY_FILEUTIL_H

#include <stdio.h>

// Longest path, in characters, that the system opens.
const int MAX_PATH_LENGTH = 200;

// Copies source into destination (at least MAX_PATH_LENGTH + 1 bytes), turning every
// backslash, slash and dollar sign into a slash; cuts after MAX_PATH_LENGTH characters and
// always terminates.
void convertPath(char *destination, const char *source);

// fopen of the converted path. A path longer than MAX_PATH_LENGTH is refused (null,
// errno ENAMETOOLONG) instead of being cut, so two long names never open the same file.
FILE *mfopen(const char *path, const char *mode);

// The platform is always accepted.
bool checkSystem();

// Set to standard error at load.
extern FILE *errorOutput;

#endif
