/*
 * Keeps the error table in the inherited map and the last reported id and message in two members.
 * getLastError hands them out and then resets them.
 */
#include "datastruct/ErrorEngine.h"

#include <stdio.h>

#include "utility/Errors.h"

// UTF-8, as all the system's texts are: "correct".
static char INITIAL_MESSAGE[] = "VXR:正确";
static char CLEARED_MESSAGE[] = "正确";

// The starting message differs from the one a clear leaves, so a caller can tell "never reported"
// from "cleared".
CErrorEngine::CErrorEngine() : m_lastErrorID(0), m_lastErrorMsg(INITIAL_MESSAGE) {}

void CErrorEngine::registerErrorType(int id, char *message)
{
	if (find(id) != end()) {
		char text[64];
		snprintf(text, sizeof(text), "duplicate errorID definition:%d", id);
		REPORT_DESIGN_ERROR(text, 28);
	}
	insert(std::make_pair(id, message));
}

void CErrorEngine::registerErrorType(TErrorType *table)
{
	// Because the walk stops at id 0, an entry with id 0 is never registered from a table.
	for (; table->errorID != 0; table++)
		registerErrorType(table->errorID, table->errorMsg);
}

char *CErrorEngine::getErrorMsg(int id)
{
	auto it = find(id);
	return it != end() ? it->second : nullptr;
}

void CErrorEngine::reportError(int id)
{
	auto it = find(id);
	if (it == end()) {
		char text[64];
		snprintf(text, sizeof(text), "undefined error id %d", id);
		REPORT_DESIGN_ERROR(text, 54);
	}
	m_lastErrorID = id;
	m_lastErrorMsg = it->second;
}

void CErrorEngine::reportError(const char *message)
{
	// Only the pointer is kept, so the text must stay alive until it is read.
	m_lastErrorMsg = const_cast<char *>(message);
}

void CErrorEngine::getLastError(int *id, char **message)
{
	getLastErrorWithoutClear(id, message);
	// The reset happens after the values are copied out, so the caller still sees the error that
	// was cleared.
	m_lastErrorID = 0;
	m_lastErrorMsg = CLEARED_MESSAGE;
}

void CErrorEngine::getLastErrorWithoutClear(int *id, char **message)
{
	if (id != nullptr)
		*id = m_lastErrorID;
	if (message != nullptr)
		*message = m_lastErrorMsg;
}
