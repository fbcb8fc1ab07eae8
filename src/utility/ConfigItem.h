// One name/value pair of a configuration. The texts live in stringMemory for the whole
// process; the item points to them and owns nothing. One thread at a time.
#ifndef ORVEX_UTILITY_CONFIGITEM_H
#define ORVEX_UTILITY_CONFIGITEM_H

#include "utility/BaseObject.h"

class CConfigItem : public CBaseObject
{
public:
	// Copies name, and value when given, into stringMemory; a null value becomes "".
	CConfigItem(const char *name, const char *value);
	~CConfigItem() override;

	int isA(const char *name) override;
	const char *getType() override;
	// "CConfigItem:%s=%s"
	void output(CLogger *logger, int indent) override;

	char *getName() { return m_name; }
	char *getValue() { return m_value; }
	// Store the pointer itself, not a copy.
	void setName(char *name) { m_name = name; }
	void setValue(char *value) { m_value = value; }

	// The shared empty value.
	static char m_emptyValue[1];

private:
	char *m_name;
	char *m_value;
};

#endif
