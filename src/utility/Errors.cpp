/*
 * Implements the fatal report, which prints, flushes and aborts, and the two error objects, each
 * of which owns a heap copy of its message.
 */
#include "utility/Errors.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

void ReportFatalError(const char *kind, const char *msg, int line, const char *file)
{
	printf("%s:%s in line %d of file %s\n", kind, msg, line, file);
	// abort is not bound to flush stdio buffers, so without this the report line could be lost.
	fflush(stdout);
	abort();
}

static char *CopyText(const char *text)
{
	size_t len = strlen(text);
	char *copy = new char[len + 1];
	memcpy(copy, text, len + 1);
	return copy;
}

CDesignError::CDesignError(const char *msg, const char *file, int line)
	: m_msg(CopyText(msg)), m_file(file), m_line(line)
{
}

CDesignError::~CDesignError() { delete[] m_msg; }

CRuntimeError::CRuntimeError(const char *msg, const char *file, int line)
	: m_msg(CopyText(msg)), m_file(file), m_line(line)
{
}

CRuntimeError::~CRuntimeError() { delete[] m_msg; }
