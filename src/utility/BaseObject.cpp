/*
 * Gives the base answers for the run-time class name: isA matches only "CBaseObject", and
 * checkType throws when isA fails.
 */
#include "utility/BaseObject.h"

#include <cstring>

#include "utility/Errors.h"

int CBaseObject::isA(const char *name)
{
	return strcmp(name, "CBaseObject") == 0;
}

const char *CBaseObject::getType()
{
	return "CBaseObject";
}

void CBaseObject::checkType(const char *name, const char *file, int line)
{
	if (!isA(name))
		throw new CDesignError("Invalid Object", file, line);
}
