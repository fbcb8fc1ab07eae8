// The operation tables of OperationTable.inc as C++ rows: names, TIDs, the dictionary
// describers of the records, and for each request a call of the operation through the
// COrvexFtdcUserApi interface. Read-only after first use; any thread.
#ifndef ORVEX_TESTS_OPERATIONS_OPERATIONTABLE_H
#define ORVEX_TESTS_OPERATIONS_OPERATIONTABLE_H

#include <stdint.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "OrvexFtdcUserApi.h"
#include "datastruct/FieldDescribe.h"
#include "ftddata/FtdData.h"

enum EPath { DIALOG, QUERY };
enum EShape { RESPONSE, RETURN, ERRRETURN, ERROR, DEPTH };

// Calls the operation with records taken back to back from the bytes.
typedef int (*TOperationCall)(COrvexFtdcUserApi *api, const std::string &records, int requestId);
// Calls the operation with a null pointer for each of its records in turn (the others
// valid); the first result other than -1, or -1.
typedef int (*TNullRecordCall)(COrvexFtdcUserApi *api, int requestId);

struct TOperationRow
{
	const char *name;
	uint32_t tid;
	std::vector<std::string> records;             // record names, in the order they go out
	std::vector<const CFieldDescribe *> fields;   // their dictionary describers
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

// The caller's record as bytes at an offset of the buffer.
template <class TRecord>
TRecord OperationRecordAt(const std::string &records, size_t offset)
{
	TRecord record;
	memset(&record, 0, sizeof(record));
	memcpy(&record, records.data() + offset, std::min(sizeof(record), records.size() - offset));
	return record;
}

inline const std::vector<TOperationRow> &OperationRows()
{
#define OPERATION(op, tid, rec, path, rsp, cb, del)                                                      \
	{#op, tid, {#rec}, {&CFTD##rec##Field::m_Describe}, path, true, rsp, #cb, #del,                  \
	 &CFTD##del##Field::m_Describe, sizeof(COrvexFtdc##del##Field),                                  \
	 [](COrvexFtdcUserApi *api, const std::string &bytes, int id) {                                  \
		 COrvexFtdc##rec##Field record = OperationRecordAt<COrvexFtdc##rec##Field>(bytes, 0);     \
		 return api->op(&record, id);                                                            \
	 },                                                                                              \
	 [](COrvexFtdcUserApi *api, int id) { return api->op(nullptr, id); }},
#define OPERATION2(op, tid, head, rec, path, rsp, cb, del)                                               \
	{#op, tid, {#head, #rec}, {&CFTD##head##Field::m_Describe, &CFTD##rec##Field::m_Describe}, path, \
	 true, rsp, #cb, #del, &CFTD##del##Field::m_Describe, sizeof(COrvexFtdc##del##Field),           \
	 [](COrvexFtdcUserApi *api, const std::string &bytes, int id) {                                  \
		 COrvexFtdc##head##Field header = OperationRecordAt<COrvexFtdc##head##Field>(bytes, 0);   \
		 COrvexFtdc##rec##Field record =                                                         \
			 OperationRecordAt<COrvexFtdc##rec##Field>(bytes, sizeof(COrvexFtdc##head##Field)); \
		 return api->op(&header, &record, id);                                                   \
	 },                                                                                              \
	 [](COrvexFtdcUserApi *api, int id) {                                                            \
		 COrvexFtdc##head##Field header = OperationRecordAt<COrvexFtdc##head##Field>("", 0);      \
		 COrvexFtdc##rec##Field record = OperationRecordAt<COrvexFtdc##rec##Field>("", 0);        \
		 int withoutHeader = api->op(nullptr, &record, id);                                      \
		 return withoutHeader != -1 ? withoutHeader : api->op(&header, nullptr, id);             \
	 }},
#define OPERATION_NO_ANSWER(op, tid, rec, path)                                                          \
	{#op, tid, {#rec}, {&CFTD##rec##Field::m_Describe}, path, false, 0, "", "", nullptr, 0,            \
	 [](COrvexFtdcUserApi *api, const std::string &bytes, int id) {                                  \
		 COrvexFtdc##rec##Field record = OperationRecordAt<COrvexFtdc##rec##Field>(bytes, 0);     \
		 return api->op(&record, id);                                                            \
	 },                                                                                              \
	 [](COrvexFtdcUserApi *api, int id) { return api->op(nullptr, id); }},
#define ANSWER(cb, tid, shape, rec)
#define ANSWER_WITHOUT_RECORD(cb, tid, shape)
	static const std::vector<TOperationRow> rows = {
#include "OperationTable.inc"
	};
#undef OPERATION
#undef OPERATION2
#undef OPERATION_NO_ANSWER
#undef ANSWER
#undef ANSWER_WITHOUT_RECORD
	return rows;
}

inline const std::vector<TAnswerRow> &AnswerRows()
{
#define OPERATION(op, tid, rec, path, rsp, cb, del)
#define OPERATION2(op, tid, head, rec, path, rsp, cb, del)
#define OPERATION_NO_ANSWER(op, tid, rec, path)
#define ANSWER(cb, tid, shape, rec) {#cb, tid, shape, #rec, &CFTD##rec##Field::m_Describe, sizeof(COrvexFtdc##rec##Field)},
#define ANSWER_WITHOUT_RECORD(cb, tid, shape) {#cb, tid, shape, "", nullptr, 0},
	static const std::vector<TAnswerRow> rows = {
#include "OperationTable.inc"
	};
#undef OPERATION
#undef OPERATION2
#undef OPERATION_NO_ANSWER
#undef ANSWER
#undef ANSWER_WITHOUT_RECORD
	return rows;
}

inline const TOperationRow &OperationRow(const std::string &name)
{
	for (const TOperationRow &row : OperationRows())
		if (name == row.name)
			return row;
	static const TOperationRow none = {"", 0, {}, {}, DIALOG, false, 0, "", "", nullptr, 0, nullptr, nullptr};
	return none;
}

inline const TAnswerRow &AnswerRow(const std::string &callback)
{
	for (const TAnswerRow &row : AnswerRows())
		if (callback == row.callback)
			return row;
	static const TAnswerRow none = {"", 0, RETURN, "", nullptr, 0};
	return none;
}

#endif
