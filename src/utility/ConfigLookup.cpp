/*
 * Scans a name=value file line by line for one key and either copies its value out or stops the
 * process through Fail; GetConfigInt turns that value into an int clamped to range.
 */
#include "utility/ConfigLookup.h"

#include <limits.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "utility/Errors.h"
#include "utility/FileUtil.h"

// Lines are read in pieces of at most 127 characters.
static const int LINE_BUFFER_SIZE = 128;

[[noreturn]] static void Fail(int line, const char *format, const char *a, const char *b = "")
{
	char message[1024];
	snprintf(message, sizeof(message), format, a, b);
	REPORT_RUNTIME_ERROR(message, line);
}

void GetConfigString(const char *fileName, const char *name, char *value, int size)
{
	FILE *file = mfopen(fileName, "r");
	if (file == nullptr)
		Fail(18, "config file [%s] not found", fileName);
	char line[LINE_BUFFER_SIZE];
	while (fgets(line, sizeof(line), file) != nullptr) {
		line[strcspn(line, "\r\n")] = '\0';
		if (line[0] == '\0' || line[0] == '#')
			continue;
		// Leading equals signs are skipped, so "=a=b" gives key "a" and value "b"; a line made
		// only of equals signs ends the search with an error.
		char *key = line + strspn(line, "=");
		if (key[0] == '\0') {
			fclose(file);
			Fail(39, "error in config file:[%s]-[%s]", fileName, name);
		}
		size_t keyLength = strcspn(key, "=");
		// A line with no equals sign, such as "port", matches with an empty value.
		const char *found = key[keyLength] == '=' ? key + keyLength + 1 : key + keyLength;
		key[keyLength] = '\0';
		if (strcmp(key, name) != 0)
			continue;
		fclose(file);
		// Always terminated: a value of size characters or more is cut.
		if (size > 0) {
			strncpy(value, found, static_cast<size_t>(size - 1));
			value[size - 1] = '\0';
		}
		return;
	}
	fclose(file);
	Fail(60, "can not get this config:[%s]-[%s]", fileName, name);
}

int GetConfigInt(const char *fileName, const char *name)
{
	char value[LINE_BUFFER_SIZE];
	GetConfigString(fileName, name, value, sizeof(value));
	long number = strtol(value, nullptr, 10);
	// The long from strtol is clamped to the int range, so "99999999999" gives INT_MAX.
	return static_cast<int>(std::min<long>(INT_MAX, std::max<long>(INT_MIN, number)));
}
