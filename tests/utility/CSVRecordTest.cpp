/*
 * Tests CCSVRecord, which takes a line of column names and a line of values, looks values up by
 * column name and copies them into a struct through a CFieldDescribe. A missing column reads as
 * null, 0 or DBL_MAX depending on the getter, and a value line that stops early or breaks leaves
 * later columns empty. Names and values each go into a buffer of CSV_RECORD_BUFFER_SIZE bytes: a
 * token that does not fit is refused while those before it stay.
 */
#include <float.h>
#include <math.h>
#include <stddef.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "datastruct/FieldDescribe.h"
#include "utility/CSVRecord.h"

namespace {

// One member of each type the description knows, so every conversion is exercised.
struct Instrument
{
	char Flag;
	char Name[5];
	short Volume;
	int ID;
	float Ratio;
	double Price;
};

// The description object is handed DescribeInstrument, so the function is declared before it.
void DescribeInstrument();
CFieldDescribe g_InstrumentDescribe(0x7001, sizeof(Instrument), "Instrument", "instrument",
				    DescribeInstrument);
void DescribeInstrument()
{
	CFieldDescribe &d = g_InstrumentDescribe;
	// Offsets and sizes come from the struct itself, so the description matches its layout with
	// any padding.
	d.AddMember(MT_CHARS, offsetof(Instrument, Flag), 1, "Flag");
	d.AddMember(MT_CHARS, offsetof(Instrument, Name), 5, "Name");
	d.AddMember(MT_SHORT, offsetof(Instrument, Volume), 2, "Volume");
	d.AddMember(MT_INT, offsetof(Instrument, ID), 4, "ID");
	d.AddMember(MT_FLOAT, offsetof(Instrument, Ratio), 4, "Ratio");
	d.AddMember(MT_DOUBLE, offsetof(Instrument, Price), 8, "Price");
}

TEST(CSVRecord, LooksColumnsUpByName)
{
	CCSVRecord record;
	EXPECT_TRUE(record.Analysis("ID,Name,Price", "7,Smith,12.5"));
	EXPECT_EQ(record.GetFieldAsInt("ID"), 7);
	EXPECT_STREQ(record.GetFieldAsString("Name"), "Smith");
	EXPECT_EQ(record.GetFieldAsDouble("Price"), 12.5);
	EXPECT_EQ(record.GetFieldAsString("Other"), nullptr);
	EXPECT_EQ(record.GetFieldAsInt("Other"), 0);
	// A missing column: null as a string, 0 as an int, DBL_MAX as a double.
	EXPECT_EQ(record.GetFieldAsDouble("Other"), DBL_MAX);

	// A new value line reuses the header; columns it does not reach read empty as strings, DBL_MAX
	// as doubles and 0 as ints.
	EXPECT_TRUE(record.AnalysisFieldContent("7"));
	EXPECT_STREQ(record.GetFieldAsString("Name"), "");
	EXPECT_EQ(record.GetFieldAsDouble("Price"), DBL_MAX);
	EXPECT_EQ(record.GetFieldAsInt("Price"), 0);
}

TEST(CSVRecord, NoColumnKeepsAValueOfAnEarlierLine)
{
	CCSVRecord record;
	record.Analysis("A,B,C", "1,2,3");
	// The unclosed quote stops the line after 9: B and C read empty rather than their earlier 2
	// and 3.
	record.AnalysisFieldContent("9,\"open");
	EXPECT_STREQ(record.GetFieldAsString("A"), "9");
	EXPECT_STREQ(record.GetFieldAsString("B"), "");
	EXPECT_STREQ(record.GetFieldAsString("C"), "");
	EXPECT_EQ(record.GetFieldAsString("D"), nullptr);
}

TEST(CSVRecord, SeparatorDuplicatesAndExtraTokens)
{
	CCSVRecord record;
	record.SetSeparator(';');
	record.Analysis("A;B", "1;2");
	EXPECT_EQ(record.GetFieldAsInt("A"), 1);
	EXPECT_EQ(record.GetFieldAsInt("B"), 2);

	CCSVRecord dup;
	// With a repeated name the later column wins; a value past the last name is dropped.
	dup.Analysis("X,Y,X", "first,y,second,extra");
	EXPECT_STREQ(dup.GetFieldAsString("X"), "second");
	EXPECT_STREQ(dup.GetFieldAsString("Y"), "y");
	EXPECT_EQ(dup.GetFieldAsString("extra"), nullptr);

	// A malformed header token ends the names; those before it stay.
	CCSVRecord broken;
	broken.Analysis("A,\"B\"x,C", "1,2,3");
	EXPECT_STREQ(broken.GetFieldAsString("A"), "1");
	EXPECT_EQ(broken.GetFieldAsString("C"), nullptr);
}

TEST(CSVRecord, LinesThatOverflowTheBuffersAreRefusedFromTheTokenThatDoesNotFit)
{
	// Two names of 2047 characters and their terminators fill the 4096 bytes exactly.
	const std::string half(CSV_RECORD_BUFFER_SIZE / 2 - 1, 'n');
	CCSVRecord record;
	// Each name is a letter and 2046 n's, 2047 characters, so the two differ yet fill the buffer.
	EXPECT_TRUE(record.AnalysisFieldName(("a" + half.substr(1) + ",b" + half.substr(1)).c_str()));
	EXPECT_TRUE(record.AnalysisFieldContent("1,2"));
	EXPECT_STREQ(record.GetFieldAsString(("b" + half.substr(1)).c_str()), "2");

	// The 5000-character name does not fit: A and B stay, D after it is never stored, and values
	// still match by position.
	EXPECT_FALSE(record.AnalysisFieldName(("A,B," + std::string(5000, 'c') + ",D").c_str()));
	EXPECT_TRUE(record.AnalysisFieldContent("1,2,3,4"));
	EXPECT_STREQ(record.GetFieldAsString("B"), "2");
	EXPECT_EQ(record.GetFieldAsString("D"), nullptr);

	// "1" with its terminator takes 2 bytes and the 4094 v's need 4095, 4097 in all: the line is
	// refused yet A keeps 1 and the rest read empty.
	EXPECT_FALSE(record.Analysis("A,B,C", ("1," + std::string(4094, 'v') + ",3").c_str()));
	EXPECT_STREQ(record.GetFieldAsString("A"), "1");
	EXPECT_STREQ(record.GetFieldAsString("B"), "");
	EXPECT_STREQ(record.GetFieldAsString("C"), "");

	// Many short tokens overflow too.
	std::string many;
	for (int i = 0; i < 3000; i++)
		many += "ab,";
	// 3000 names of "ab" need 9000 bytes; once the names are full AppendNameToken returns null,
	// while the separate value buffer still takes a token.
	EXPECT_FALSE(record.AnalysisFieldName(many.c_str()));
	EXPECT_EQ(record.AppendNameToken("more"), nullptr);
	EXPECT_NE(record.AppendContentToken("fits"), nullptr);
}

TEST(CSVRecord, TransToStructFillsMembersByName)
{
	CCSVRecord record;
	// Values convert by member type: "Yes" into one char keeps 'Y', "ab  " loses its trailing
	// spaces and is padded with zeros, and 70000 is cast into a short.
	record.Analysis("Flag,Name,Volume,ID,Ratio,Price", "Yes,ab  ,70000,42,0.5,12.25");
	Instrument row;
	memset(&row, 0x55, sizeof(row));
	EXPECT_TRUE(record.TransToStruct(&g_InstrumentDescribe, reinterpret_cast<char *>(&row)));
	EXPECT_EQ(row.Flag, 'Y');
	EXPECT_EQ(std::string(row.Name, 5), std::string("ab\0\0\0", 5));
	EXPECT_EQ(row.Volume, static_cast<short>(70000));
	EXPECT_EQ(row.ID, 42);
	EXPECT_EQ(row.Ratio, 0.5f);
	EXPECT_EQ(row.Price, 12.25);

	// Empty fields give char zero, int 0, double DBL_MAX and float positive infinity; "abcdefg"
	// into five bytes keeps four characters and a terminator.
	record.AnalysisFieldContent(",abcdefg,,,,");
	EXPECT_TRUE(record.TransToStruct(&g_InstrumentDescribe, reinterpret_cast<char *>(&row)));
	EXPECT_EQ(row.Flag, '\0');
	EXPECT_EQ(std::string(row.Name, 5), std::string("abcd\0", 5));
	EXPECT_EQ(row.ID, 0);
	EXPECT_TRUE(isinf(row.Ratio) && row.Ratio > 0) << "an empty number is the unset mark";
	EXPECT_EQ(row.Price, DBL_MAX);

	// Spaces alone clear the name; -1e300 is beyond float range and reads as negative infinity.
	record.AnalysisFieldContent(",    ,,,-1e300,");
	record.TransToStruct(&g_InstrumentDescribe, reinterpret_cast<char *>(&row));
	EXPECT_EQ(std::string(row.Name, 5), std::string("\0\0\0\0\0", 5));
	EXPECT_TRUE(isinf(row.Ratio) && row.Ratio < 0);
}

TEST(CSVRecord, MissingMemberStopsTransToStructAndIsZeroedWithoutTheCheck)
{
	CCSVRecord record;
	// Volume and Ratio have no column here.
	record.Analysis("Flag,Name,ID,Price", "Q,xy,9,1.5");
	Instrument row;
	memset(&row, 0x55, sizeof(row));
	// TransToStruct stops at the first member without a column and returns false.
	EXPECT_FALSE(record.TransToStruct(&g_InstrumentDescribe, reinterpret_cast<char *>(&row)));
	EXPECT_EQ(row.Flag, 'Q') << "members before the missing one are written";
	EXPECT_EQ(std::string(row.Name, 5), std::string("xy\0\0\0", 5));
	EXPECT_NE(row.ID, 9) << "members after it are not";

	memset(&row, 0x55, sizeof(row));
	// The variant without the check zeroes each missing member and goes on to the rest.
	EXPECT_TRUE(record.TransToStructWithNoCheck(&g_InstrumentDescribe,
						    reinterpret_cast<char *>(&row)));
	EXPECT_EQ(row.Volume, 0);
	EXPECT_EQ(row.Ratio, 0.0f);
	EXPECT_EQ(row.ID, 9);
	EXPECT_EQ(row.Price, 1.5);
}

} // namespace
