/*
 * Formats printf-style text into a string and passes it as a "%s" argument to the virtual output;
 * CStdLogger writes that to standard output under a mutex.
 */
#include "utility/Logger.h"

#include <stdarg.h>
#include <stdio.h>

#include <string>

CStdLogger CStdLogger::m_stdLogger;
CLogger *CLogger::m_pInstance = &CStdLogger::m_stdLogger;

static std::string FormatText(const char *format, va_list args)
{
	va_list copy;
	// The list is copied because the first vsnprintf consumes it and the second needs it again.
	va_copy(copy, args);
	char small[512];
	int n = vsnprintf(small, sizeof(small), format, copy);
	va_end(copy);
	if (n < 0)
		return std::string();
	if (static_cast<size_t>(n) < sizeof(small))
		return std::string(small, n);
	// Text of 512 characters or more is formatted again into a string sized from the first count,
	// with room for the terminator that resize then drops.
	std::string text(static_cast<size_t>(n) + 1, '\0');
	vsnprintf(&text[0], text.size(), format, args);
	text.resize(n);
	return text;
}

void CLogger::output(const char *format, ...)
{
	va_list args;
	va_start(args, format);
	std::string text = FormatText(format, args);
	va_end(args);
	output(7, "%s", text.c_str());
}

void CLogger::output(int indent, int level, const char *format, ...)
{
	va_list args;
	va_start(args, format);
	std::string text = FormatText(format, args);
	va_end(args);
	output(level, "\n");
	for (int i = 0; i < indent; i++)
		output(level, "\t");
	output(level, "%s", text.c_str());
}

CStdLogger::CStdLogger()
{
	pthread_mutex_init(&m_lock, nullptr);
}

CStdLogger::~CStdLogger()
{
	pthread_mutex_destroy(&m_lock);
}

int CStdLogger::output(int, const char *format, ...)
{
	pthread_mutex_lock(&m_lock);
	va_list args;
	va_start(args, format);
	vfprintf(stdout, format, args);
	va_end(args);
	fflush(stdout);
	return pthread_mutex_unlock(&m_lock);
}
