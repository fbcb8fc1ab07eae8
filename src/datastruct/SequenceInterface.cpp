/*
 * Base of the sequences: isA matches its own name, then defers to CBaseObject, so derived types
 * chain through it.
 */
#include "datastruct/SequenceInterface.h"

#include <string.h>

CSequenceInterface::~CSequenceInterface()
{
	checkType("CSequenceInterface", __FILE__, __LINE__);
}

int CSequenceInterface::isA(const char *name)
{
	if (strcmp(name, "CSequenceInterface") == 0)
		return 1;
	return CBaseObject::isA(name);
}

const char *CSequenceInterface::getType()
{
	return "CSequenceInterface";
}
