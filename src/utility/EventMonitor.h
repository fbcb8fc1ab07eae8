// Sends event lines to the probe logger on demand, filtered by the process-wide log level
// (CMonitorIndex::init). Not registered for periodic reports. Callers serialise reports as
// for the registry walks. The three words are the caller's texts and must outlive it.
//
// Overloads: a literal 0 passed as the level is also a null pointer constant, so
// report(0, "text") picks the two-text form, whose null first word is sent as an empty
// text; report(0, "name", "format", ...) with a fourth text does not compile.
#ifndef ORVEX_UTILITY_EVENTMONITOR_H
#define ORVEX_UTILITY_EVENTMONITOR_H

#include "utility/MonitorIndex.h"

// Longest event text, terminator included; longer texts are cut.
const int EVENT_TEXT_SIZE = 4096;

class CEventMonitor : public CMonitorIndex
{
public:
	CEventMonitor(const char *word1 = "", const char *word2 = "", const char *word3 = "");

	// Nothing: events are sent when they happen.
	void report(CProbeLogger *logger) override;
	// ("event", "a b c d"); a null text is sent as empty.
	void report(const char *a, const char *b, const char *c, const char *d);
	// a, the second and third words, then text.
	void report(const char *a, const char *text);
	// The three words, then text.
	void report(const char *text);
	// Level 7: the formatted text alone with a null parameter name (a file log service
	// takes it as a rotation order, so it must never come from outside input). Levels up
	// to the log level: ("event", "<name> <level> <text>"). Higher levels are dropped.
	void report(int level, const char *name, const char *format, ...)
		__attribute__((format(printf, 4, 5)));

private:
	const char *m_word1;
	const char *m_word2;
	const char *m_word3;
};

// The event monitor of the whole process, with three empty words.
extern CEventMonitor stdEventMonitor;

#endif
