// Pairs a header line of column names with a content line of values and answers look-ups
// by column name, or fills a record through its field describer by member name. Names and
// values are kept in two bounded buffers; a line whose tokens do not fit is refused from
// the first token that does not fit. One thread at a time; the describer and record are
// the caller's.
#ifndef ORVEX_UTILITY_CSVRECORD_H
#define ORVEX_UTILITY_CSVRECORD_H

#include <string.h>

#include <map>
#include <vector>

class CFieldDescribe;

// Size of the name buffer and of the value buffer, terminators included.
const int CSV_RECORD_BUFFER_SIZE = 4096;

class CCSVRecord
{
public:
	struct TCSVField
	{
		const char *name;
		const char *value;
	};
	struct ltstr
	{
		bool operator()(const char *a, const char *b) const { return strcmp(a, b) < 0; }
	};

	CCSVRecord();
	virtual ~CCSVRecord() {}
	CCSVRecord(const CCSVRecord &) = delete;
	CCSVRecord &operator=(const CCSVRecord &) = delete;

	// For both lines; ',' unless changed.
	void SetSeparator(char separator) { m_separator = separator; }

	// The two steps below, in order; false when either refused its line.
	bool Analysis(const char *headerLine, const char *contentLine);
	// New column names. A malformed token ends the names; a name that does not fit the
	// buffer ends them and the line is refused (false); the names before it stay.
	bool AnalysisFieldName(const char *line);
	// New values: every column starts empty, then takes its token in order. A malformed
	// token ends the values; a value that does not fit ends them and the line is refused
	// (false); the values before it stay.
	bool AnalysisFieldContent(const char *line);
	// Copy token and its terminator behind the names or values; null when it does not fit.
	const char *AppendNameToken(const char *token);
	const char *AppendContentToken(const char *token);

	// Null when there is no such column.
	const char *GetFieldAsString(const char *name);
	// 0 when absent; otherwise the decimal number at the start.
	int GetFieldAsInt(const char *name);
	// DBL_MAX (the mark of an unset number) when absent or empty.
	double GetFieldAsDouble(const char *name);

	// Fills the members whose names are columns, in the describer's order; false at the
	// first member that is not a column (those before it are written).
	bool TransToStruct(CFieldDescribe *describer, char *record);
	// The same, zeroing members that are not columns; always true.
	bool TransToStructWithNoCheck(CFieldDescribe *describer, char *record);

private:
	const char *Append(char *buffer, int &used, const char *token);
	bool Fill(CFieldDescribe *describer, char *record, bool check);

	std::vector<TCSVField> m_fields; // in header order
	std::map<const char *, const char *, ltstr> m_values;
	char m_nameBuffer[CSV_RECORD_BUFFER_SIZE];
	int m_nameUsed;
	char m_valueBuffer[CSV_RECORD_BUFFER_SIZE];
	int m_valueUsed;
	char m_separator;
};

#endif
