// Printf-style text sinks. CLogger is the interface; CStdLogger, the one instance of which
// is CLogger::m_pInstance, writes to standard output. Any thread: CStdLogger serialises
// writers so that the text of one call is never interleaved with another's.
#ifndef ORVEX_UTILITY_LOGGER_H
#define ORVEX_UTILITY_LOGGER_H

#include <pthread.h>

class CLogger
{
public:
	// Writes the text that format and the arguments give; level is the caller's own.
	virtual int output(int level, const char *format, ...)
		__attribute__((format(printf, 3, 4))) = 0;
	virtual ~CLogger() {}

	// The text at level 7.
	void output(const char *format, ...) __attribute__((format(printf, 2, 3)));
	// "\n", then indent tabs, then the text, each as its own output at the given level.
	void output(int indent, int level, const char *format, ...)
		__attribute__((format(printf, 4, 5)));

	static CLogger *GetInstance() { return m_pInstance; }

	static CLogger *m_pInstance;
};

class CStdLogger : public CLogger
{
public:
	CStdLogger();
	~CStdLogger() override;

	using CLogger::output;
	// Level ignored; nothing added to the text; flushed at once.
	int output(int level, const char *format, ...) override
		__attribute__((format(printf, 3, 4)));

	static CStdLogger m_stdLogger;

private:
	pthread_mutex_t m_lock;
};

#endif
