/*
 * Builds one configuration pair by copying its texts into stringMemory, and answers type queries
 * and logger output for it.
 */
#include "utility/ConfigItem.h"

#include <string.h>

#include "datastruct/Memory.h"
#include "utility/Logger.h"

char CConfigItem::m_emptyValue[1] = {'\0'};

CConfigItem::CConfigItem(const char *name, const char *value)
	: m_name(stringMemory.dup(name)),
	  m_value(value != nullptr ? stringMemory.dup(value) : m_emptyValue)
{
}

CConfigItem::~CConfigItem() { checkType("CConfigItem", __FILE__, __LINE__); }

int CConfigItem::isA(const char *name)
{
	return strcmp(name, "CConfigItem") == 0 || CBaseObject::isA(name);
}

const char *CConfigItem::getType() { return "CConfigItem"; }

void CConfigItem::output(CLogger *logger, int indent)
{
	checkType("CConfigItem", __FILE__, __LINE__);
	logger->output(indent, 0, "CConfigItem:%s=%s", m_name, m_value);
}
