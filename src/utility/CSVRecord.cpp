/*
 * Splits the header line with a CSVParser into names packed one after another in the name buffer,
 * then splits the content line into values in the value buffer. It pairs names and values in order
 * in a vector and in a name-keyed map that the field getters read. Fill walks a describer's
 * members and converts each matched value by its member type. The header must be analysed before
 * the content, which fills only the columns the header gave.
 */
#include "utility/CSVRecord.h"

#include <float.h>
#include <stdlib.h>

#include "datastruct/FieldDescribe.h"
#include "utility/CSVParser.h"

static char EMPTY_VALUE[] = "";

CCSVRecord::CCSVRecord() : m_nameUsed(0), m_valueUsed(0), m_separator(',') {}

bool CCSVRecord::Analysis(const char *headerLine, const char *contentLine)
{
	// Both steps run even when the names are refused, so the values are read against the columns
	// that did fit.
	bool namesFit = AnalysisFieldName(headerLine);
	bool valuesFit = AnalysisFieldContent(contentLine);
	return namesFit && valuesFit;
}

const char *CCSVRecord::Append(char *buffer, int &used, const char *token)
{
	size_t length = strlen(token) + 1;
	// Length counts the terminator: with 4090 bytes used, "abcdef" needs 7 of the 6 left, so it is
	// refused and used stays 4090.
	if (length > static_cast<size_t>(CSV_RECORD_BUFFER_SIZE - used))
		return nullptr;
	char *copy = buffer + used;
	memcpy(copy, token, length);
	used += static_cast<int>(length);
	return copy;
}

const char *CCSVRecord::AppendNameToken(const char *token)
{
	return Append(m_nameBuffer, m_nameUsed, token);
}

const char *CCSVRecord::AppendContentToken(const char *token)
{
	return Append(m_valueBuffer, m_valueUsed, token);
}

bool CCSVRecord::AnalysisFieldName(const char *line)
{
	m_nameUsed = 0;
	m_fields.clear();
	m_values.clear();
	CCSVParser parser(line);
	parser.SetSeparator(m_separator);
	for (;;) {
		const char *token = parser.GetNextToken();
		if (token == nullptr)
			return true;
		const char *name = AppendNameToken(token);
		if (name == nullptr)
			return false;
		m_fields.push_back(TCSVField{name, EMPTY_VALUE});
		// An empty header line still gives one column, with an empty name, since the parser
		// returns an empty last token.
		if (parser.GetStatus() != CCSVParser::CSV_TOKEN)
			return true;
	}
}

bool CCSVRecord::AnalysisFieldContent(const char *line)
{
	m_valueUsed = 0;
	// No column keeps a value of an earlier line: the buffer behind them is reused.
	for (TCSVField &field : m_fields) {
		field.value = EMPTY_VALUE;
		// Keys point into the name buffer; with a repeated name both columns share one map entry,
		// and the later column's value wins.
		m_values[field.name] = EMPTY_VALUE;
	}
	CCSVParser parser(line);
	parser.SetSeparator(m_separator);
	for (TCSVField &field : m_fields) {
		const char *token = parser.GetNextToken();
		// Fewer tokens than columns leave the rest empty; tokens beyond the last column are not
		// read.
		if (token == nullptr)
			return true;
		const char *value = AppendContentToken(token);
		if (value == nullptr)
			return false;
		field.value = value;
		m_values[field.name] = value;
	}
	return true;
}

const char *CCSVRecord::GetFieldAsString(const char *name)
{
	auto it = m_values.find(name);
	return it != m_values.end() ? it->second : nullptr;
}

int CCSVRecord::GetFieldAsInt(const char *name)
{
	const char *value = GetFieldAsString(name);
	if (value == nullptr)
		return 0;
	return static_cast<int>(strtol(value, nullptr, 10));
}

double CCSVRecord::GetFieldAsDouble(const char *name)
{
	const char *value = GetFieldAsString(name);
	if (value == nullptr || value[0] == '\0')
		return DBL_MAX;
	return strtod(value, nullptr);
}

// A double out of float's range becomes an infinity rather than undefined behaviour.
static float ToFloat(double value)
{
	if (value > FLT_MAX)
		return __builtin_inff();
	if (value < -FLT_MAX)
		return -__builtin_inff();
	return static_cast<float>(value);
}

bool CCSVRecord::Fill(CFieldDescribe *describer, char *record, bool check)
{
	for (int i = 0; i < describer->m_nTotalMember; i++) {
		const TMemberDesc &member = describer->m_MemberDesc[i];
		char *at = record + member.nStructOffset;
		const char *value = GetFieldAsString(member.szName);
		if (value == nullptr) {
			if (check)
				return false;
			memset(at, 0, static_cast<size_t>(member.nSize));
			continue;
		}
		switch (member.nType) {
		case MT_SHORT: {
			short v = static_cast<short>(GetFieldAsInt(member.szName));
			memcpy(at, &v, sizeof(v));
			break;
		}
		case MT_INT: {
			int v = GetFieldAsInt(member.szName);
			memcpy(at, &v, sizeof(v));
			break;
		}
		case MT_FLOAT: {
			float v = ToFloat(GetFieldAsDouble(member.szName));
			memcpy(at, &v, sizeof(v));
			break;
		}
		case MT_DOUBLE: {
			double v = GetFieldAsDouble(member.szName);
			memcpy(at, &v, sizeof(v));
			break;
		}
		case MT_CHARS:
			if (member.nSize == 1) {
				*at = value[0];
			} else if (member.nSize > 1) {
				memset(at, 0, static_cast<size_t>(member.nSize));
				// Example: "ab  " into an 8-wide member copies 4 characters, then cuts both
				// trailing spaces, leaving "ab" and six zeros.
				size_t n = strnlen(value, static_cast<size_t>(member.nSize - 1));
				memcpy(at, value, n);
				while (n > 0 && at[n - 1] == ' ')
					at[--n] = '\0';
			}
			break;
		default:
			break;
		}
	}
	return true;
}

bool CCSVRecord::TransToStruct(CFieldDescribe *describer, char *record)
{
	return Fill(describer, record, true);
}

bool CCSVRecord::TransToStructWithNoCheck(CFieldDescribe *describer, char *record)
{
	return Fill(describer, record, false);
}
