// The user API's operation tables as test rows, transcribed by hand from each operation
// group's tables (trading, session and notices, the two query groups, the two maintenance
// groups, bank transfers) and the dispatcher's list of base types, not from the generator's
// input: every plain request with its answer, every answer that comes without a request,
// and the types the object handles itself. The packer, dispatcher and operation tests walk
// these rows; OperationTableTest compares them with the generator's input row by row.
// Constant data; any thread.
#ifndef ORVEX_TESTS_SUPPORT_OPERATIONROWS_H
#define ORVEX_TESTS_SUPPORT_OPERATIONROWS_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "OrvexFtdcUserApi.h"
#include "datastruct/FieldDescribe.h"

enum EPath { DIALOG, QUERY };
// SILENT: dispatched with no effect; BASE: taken apart by the object's own logic.
enum EShape { RESPONSE, RETURN, ERRRETURN, ERROR, DEPTH, SILENT, BASE };

// Calls the operation with records taken back to back from the bytes (zero past their end).
typedef int (*TOperationCall)(COrvexFtdcUserApi *api, const std::string &records, int requestId);
// Calls the operation with a null pointer for each of its records in turn (the others
// valid); the first result other than -1, or -1.
typedef int (*TNullRecordCall)(COrvexFtdcUserApi *api, int requestId);

struct TOperationRow
{
	const char *name;
	uint32_t tid;
	size_t recordCount;                           // 2 for a transfer header then the record
	const char *records[2];                       // record names, in the order they go out
	const CFieldDescribe *fields[2];              // their dictionary describers
	EPath path;
	bool answered;                                // false: no answer of its own
	uint32_t rspTid;
	const char *callback;
	const char *delivered;
	const CFieldDescribe *deliveredField;
	size_t deliveredSize;                         // sizeof the public record the callback gets
	TOperationCall call;
	TNullRecordCall callWithNull;
};

struct TAnswerRow
{
	const char *callback;
	uint32_t tid;
	EShape shape;
	const char *record;                           // "" when only response information
	const CFieldDescribe *field;                  // null when only response information
	size_t size;
};

extern const TOperationRow OPERATION_ROWS[];
extern const size_t OPERATION_ROW_COUNT;
extern const TAnswerRow ANSWER_ROWS[];
extern const size_t ANSWER_ROW_COUNT;

// A walkable view of one of the arrays.
template <class TRow>
struct TRows
{
	const TRow *first;
	size_t count;
	const TRow *begin() const { return first; }
	const TRow *end() const { return first + count; }
	size_t size() const { return count; }
};

inline TRows<TOperationRow> OperationRows()
{
	return {OPERATION_ROWS, OPERATION_ROW_COUNT};
}

inline TRows<TAnswerRow> AnswerRows()
{
	return {ANSWER_ROWS, ANSWER_ROW_COUNT};
}

// The row of that name; a row with an empty name when there is none.
const TOperationRow &OperationRow(const std::string &name);
const TAnswerRow &AnswerRow(const std::string &callback);

#endif
