// A dictionary record as a field on the wire and back, through the record's own describer:
// for fronts that answer with whole records. Pure functions; any thread.
#ifndef ORVEX_TESTS_SUPPORT_RECORDWIRE_H
#define ORVEX_TESTS_SUPPORT_RECORDWIRE_H

#include <string.h>

#include <string>

#include "datastruct/FieldDescribe.h"
#include "support/FTDCWire.h"

// The record as one field: id, length, members in wire form.
template <class TRecord>
std::string RecordWire(const TRecord &record)
{
	const CFieldDescribe &describe = TRecord::m_Describe;
	std::string bytes(static_cast<size_t>(describe.m_nStreamSize), '\0');
	describe.StructToStream(reinterpret_cast<const char *>(&record), &bytes[0]);
	return FTDCWire::Record(describe.m_FieldID, bytes);
}

// The first field of a package body as the record (zero where the body ends early).
template <class TRecord>
TRecord FirstRecord(const std::string &body)
{
	TRecord record;
	memset(&record, 0, sizeof(record));
	if (body.size() >= 4)
		TRecord::m_Describe.StreamToStruct(reinterpret_cast<char *>(&record), body.data() + 4,
			static_cast<int>(body.size() - 4));
	return record;
}

#endif
