/*
 * Default disposal of a resource: it deletes itself, so it must have been created with new.
 */
#include "datastruct/Resource.h"

void CResource::free()
{
	delete this;
}
