// A package whose window is a sequence of field records: a big-endian field id and body
// length, then the record's wire form. Used by one thread at a time.
#ifndef ORVEX_DATASTRUCT_FIELDSET_H
#define ORVEX_DATASTRUCT_FIELDSET_H

#include <stdint.h>

#include "datastruct/Package.h"

class CFieldDescribe;

class CFieldSet : public CPackage
{
public:
	// Appends a record header and reserves size body bytes at the tail; returns the body,
	// or null when the record would not leave at least one byte of the buffer free.
	char *AllocField(uint16_t fieldId, uint16_t size);
	// Converts the first record with the describer's field id into record; returns the
	// describer's stream size, or 0 (record untouched) when there is none.
	int GetSingleField(const CFieldDescribe *describer, void *record);
};

#endif
