// Fatal-error reports and the two error objects.
//
// A broken invariant or an unrecoverable resource failure is never returned to a caller:
// the report prints one line on standard output, flushes it and stops the process at once.
// Callers pass the line number explicitly so that reports stay stable under edits.
#ifndef ORVEX_UTILITY_ERRORS_H
#define ORVEX_UTILITY_ERRORS_H

// Prints "<kind>:<msg> in line <line> of file <file>\n", flushes and aborts. Any thread.
[[noreturn]] void ReportFatalError(const char *kind, const char *msg, int line, const char *file);

#define REPORT_DESIGN_ERROR(msg, line) ReportFatalError("DesignError", (msg), (line), __FILE__)
#define REPORT_RUNTIME_ERROR(msg, line) ReportFatalError("RuntimeError", (msg), (line), __FILE__)

// Thrown (as a pointer) by the few places that throw; caught and printed at thread entry.
// The catcher owns the object.
class CDesignError
{
public:
	CDesignError(const char *msg, const char *file, int line);
	~CDesignError();
	CDesignError(const CDesignError &) = delete;
	CDesignError &operator=(const CDesignError &) = delete;

	const char *GetMsg() const { return m_msg; }
	const char *GetFile() const { return m_file; }
	int GetLineNo() const { return m_line; }

private:
	char *m_msg;
	const char *m_file; // always a string literal, not copied
	int m_line;
};

// Same shape as CDesignError, for resource and environment failures.
class CRuntimeError
{
public:
	CRuntimeError(const char *msg, const char *file, int line);
	~CRuntimeError();
	CRuntimeError(const CRuntimeError &) = delete;
	CRuntimeError &operator=(const CRuntimeError &) = delete;

	const char *GetMsg() const { return m_msg; }
	const char *GetFile() const { return m_file; }
	int GetLineNo() const { return m_line; }

private:
	char *m_msg;
	const char *m_file;
	int m_line;
};

#endif
