/*
 * Loads a config file of name=value lines into an ordered list of items at construction, one fgets
 * read at a time. Look-ups match the exact name, and a position kept by the caller lets a walk
 * find every item of a repeated name in turn.
 */
#include "utility/Config.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>

#include "utility/ConfigItem.h"
#include "utility/EventMonitor.h"
#include "utility/FileUtil.h"
#include "utility/Logger.h"

CConfig *currentConfig = nullptr;

// One read takes at most 99 characters; the rest of a longer line comes back as a line of
// its own.
static const int READ_BUFFER_SIZE = 100;

CConfig::CConfig(const char *path)
{
	FILE *file = mfopen(path, "rt");
	// An unopened file is reported and leaves no items, so every lookup gives the empty value.
	if (file == nullptr) {
		stdEventMonitor.report(2, "EnvError", "can not open config file %s", path);
		return;
	}
	char buffer[READ_BUFFER_SIZE];
	while (fgets(buffer, sizeof(buffer), file) != nullptr)
		readLine(buffer, path);
	fclose(file);
}

void CConfig::readLine(char *buffer, const char *path)
{
	char *save = nullptr;
	if (strtok_r(buffer, "\n\r", &save) == nullptr)
		return;
	if (buffer[0] == '#')
		return;
	// Leading '=' signs are skipped; the value is the rest of the line, '=' signs and all.
	char *name = strtok_r(buffer, "\n\r=", &save);
	if (name == nullptr) {
		stdEventMonitor.report(2, "EnvError", "error in config file %s", path);
		return;
	}
	// Null when nothing follows the name and its '=' signs, as for "a=".
	char *value = strtok_r(nullptr, "\n\r", &save);
	m_items.push_back(new CConfigItem(name, value));
}

CConfig::~CConfig()
{
	checkType("CConfig", __FILE__, __LINE__);
	for (CConfigItem *item : m_items)
		delete item;
}

int CConfig::isA(const char *name)
{
	return strcmp(name, "CConfig") == 0 || CBaseObject::isA(name);
}

const char *CConfig::getType() { return "CConfig"; }

void CConfig::output(CLogger *logger, int indent)
{
	checkType("CConfig", __FILE__, __LINE__);
	logger->output(indent, 0, "CConfig");
	logger->output(indent, 0, "{");
	for (CConfigItem *item : m_items)
		item->output(logger, indent + 1);
	logger->output(indent, 0, "}");
}

char *CConfig::getConfig(const char *name, int *position)
{
	// Example with items a, b, a: asking for a from position 0 gives item 0 and position 1, then
	// item 2 and position 3, then the empty value and position 4.
	int start = position != nullptr ? *position : 0;
	int count = static_cast<int>(m_items.size());
	for (int i = std::max(start, 0); i < count; i++) {
		if (strcmp(m_items[i]->getName(), name) == 0) {
			if (position != nullptr)
				*position = i + 1;
			return m_items[i]->getValue();
		}
	}
	if (position != nullptr)
		*position = std::max(start, count) + 1;
	return CConfigItem::m_emptyValue;
}
