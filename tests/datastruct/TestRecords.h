// Small record types with hand-written describers, shaped like records of the dictionary,
// so that the encoding is tested apart from the generated tables.
#ifndef ORVEX_TESTS_DATASTRUCT_TESTRECORDS_H
#define ORVEX_TESTS_DATASTRUCT_TESTRECORDS_H

#include "datastruct/FieldDescribe.h"

// Field id 0: an error id and an 81-byte message; 88 bytes in memory, 85 on the wire.
struct TestRspInfo
{
	int ErrorID;
	char ErrorMsg[81];
};

// A short, then an int after a 2-byte alignment gap: 8 in memory, 6 on the wire.
struct TestDissemination
{
	short SequenceSeries;
	int SequenceNo;
};

// One member of every type.
struct TestAllTypes
{
	char Flag;
	char Name[9];
	short Small;
	int Count;
	float Ratio;
	double Price;
};

extern CFieldDescribe g_TestRspInfoDescribe;
extern CFieldDescribe g_TestDisseminationDescribe;
extern CFieldDescribe g_TestAllTypesDescribe;

#endif
