/*
 * Builds describers for the three test records: each CFieldDescribe gets an id, the in-memory
 * size, a name, a description and a function that lists the members through AddMember with their
 * kind, their offset in the struct, their wire length and their name.
 */
#include "TestRecords.h"

#include <stddef.h>

// Declared ahead because the globals below take these functions before their bodies appear.
static void DescribeRspInfo();
static void DescribeDissemination();
static void DescribeAllTypes();

CFieldDescribe g_TestRspInfoDescribe(0x0000, sizeof(TestRspInfo), "CFTDRspInfoField",
				     "response information", DescribeRspInfo);
CFieldDescribe g_TestDisseminationDescribe(0x0001, sizeof(TestDissemination),
					   "CFTDDisseminationField", "dissemination",
					   DescribeDissemination);
CFieldDescribe g_TestAllTypesDescribe(0x1234, sizeof(TestAllTypes), "TestAllTypes", "all types",
				      DescribeAllTypes);

static void DescribeRspInfo()
{
	g_TestRspInfoDescribe.AddMember(MT_INT, offsetof(TestRspInfo, ErrorID), 4, "ErrorID");
	g_TestRspInfoDescribe.AddMember(MT_CHARS, offsetof(TestRspInfo, ErrorMsg), 81, "ErrorMsg");
}

static void DescribeDissemination()
{
	g_TestDisseminationDescribe.AddMember(MT_SHORT, offsetof(TestDissemination, SequenceSeries), 2,
					      "SequenceSeries");
	g_TestDisseminationDescribe.AddMember(MT_INT, offsetof(TestDissemination, SequenceNo), 4,
					      "SequenceNo");
}

static void DescribeAllTypes()
{
	CFieldDescribe &d = g_TestAllTypesDescribe;
	// The wire lengths add up to 1+9+2+4+4+8 = 28 bytes. Offsets come from offsetof, so any
	// alignment gap between members needs no entry of its own.
	d.AddMember(MT_CHARS, offsetof(TestAllTypes, Flag), 1, "Flag");
	d.AddMember(MT_CHARS, offsetof(TestAllTypes, Name), 9, "Name");
	d.AddMember(MT_SHORT, offsetof(TestAllTypes, Small), 2, "Small");
	d.AddMember(MT_INT, offsetof(TestAllTypes, Count), 4, "Count");
	d.AddMember(MT_FLOAT, offsetof(TestAllTypes, Ratio), 4, "Ratio");
	d.AddMember(MT_DOUBLE, offsetof(TestAllTypes, Price), 8, "Price");
}
