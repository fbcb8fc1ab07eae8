/*
 * Normalises path separators and opens files only through the converted, length-checked path.
 */
#include "utility/FileUtil.h"

#include <errno.h>
#include <string.h>

FILE *errorOutput = stderr;

void convertPath(char *destination, const char *source)
{
	int n = 0;
	for (; source[n] != '\0' && n < MAX_PATH_LENGTH; n++) {
		char c = source[n];
		destination[n] = (c == '\\' || c == '/' || c == '$') ? '/' : c;
	}
	destination[n] = '\0';
}

FILE *mfopen(const char *path, const char *mode)
{
	// strnlen stops one character past the limit, so a long path is never scanned further than
	// that.
	if (strnlen(path, MAX_PATH_LENGTH + 1) > static_cast<size_t>(MAX_PATH_LENGTH)) {
		errno = ENAMETOOLONG;
		return nullptr;
	}
	char converted[MAX_PATH_LENGTH + 1];
	convertPath(converted, path);
	return fopen(converted, mode);
}

bool checkSystem()
{
	return true;
}
