// Feeds arbitrary text to the CSV parser and record: the first byte is the separator, the
// rest is a header line and a content line split at the first line feed. Each line sits in
// a heap block of exactly its length and terminator, so any read outside it is caught.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <vector>

#include "datastruct/FieldDescribe.h"
#include "utility/CSVParser.h"
#include "utility/CSVRecord.h"

namespace {

struct TRow
{
	char Flag;
	char Name[9];
	short Small;
	int Count;
	float Ratio;
	double Price;
};

void DescribeRow();
CFieldDescribe g_RowDescribe(0x7FFF, sizeof(TRow), "Row", "row", DescribeRow);
void DescribeRow()
{
	g_RowDescribe.AddMember(MT_CHARS, offsetof(TRow, Flag), 1, "Flag");
	g_RowDescribe.AddMember(MT_CHARS, offsetof(TRow, Name), 9, "Name");
	g_RowDescribe.AddMember(MT_SHORT, offsetof(TRow, Small), 2, "Small");
	g_RowDescribe.AddMember(MT_INT, offsetof(TRow, Count), 4, "Count");
	g_RowDescribe.AddMember(MT_FLOAT, offsetof(TRow, Ratio), 4, "Ratio");
	g_RowDescribe.AddMember(MT_DOUBLE, offsetof(TRow, Price), 8, "Price");
}

char *Line(const uint8_t *data, size_t size)
{
	char *line = new char[size + 1];
	if (size != 0)
		memcpy(line, data, size);
	line[size] = '\0';
	return line;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size == 0)
		return 0;
	char separator = static_cast<char>(data[0]);
	const uint8_t *rest = data + 1;
	size_t restSize = size - 1;
	const uint8_t *feed = static_cast<const uint8_t *>(memchr(rest, '\n', restSize));
	size_t headerSize = feed != nullptr ? static_cast<size_t>(feed - rest) : restSize;
	char *header = Line(rest, headerSize);
	char *content = feed != nullptr ? Line(feed + 1, restSize - headerSize - 1) : Line(rest, 0);

	// Every token of the header line, as a caller walking it would.
	CCSVParser parser;
	parser.SetSeparator(separator);
	parser.Parse(header);
	for (int i = 0; i < 100000; i++) {
		if (parser.GetNextToken() == nullptr || parser.GetStatus() != CCSVParser::CSV_TOKEN)
			break;
	}

	CCSVRecord record;
	record.SetSeparator(separator);
	record.Analysis(header, content);
	for (int i = 0; i < g_RowDescribe.m_nTotalMember; i++) {
		const char *name = g_RowDescribe.m_MemberDesc[i].szName;
		record.GetFieldAsString(name);
		record.GetFieldAsInt(name);
		record.GetFieldAsDouble(name);
	}
	TRow row;
	memset(&row, 0, sizeof(row));
	record.TransToStruct(&g_RowDescribe, reinterpret_cast<char *>(&row));
	record.TransToStructWithNoCheck(&g_RowDescribe, reinterpret_cast<char *>(&row));
	// A second content line over the same columns reuses the value buffer.
	record.AnalysisFieldContent(header);

	delete[] header;
	delete[] content;
	return 0;
}
