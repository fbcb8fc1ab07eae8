/*
 * Formats event texts into a fixed buffer and hands them to the installed probe logger, dropping
 * them when none is installed; the shorter overloads fill in the monitor's stored words.
 */
#include "utility/EventMonitor.h"

#include <stdarg.h>
#include <stdio.h>

#include "utility/ProbeLogger.h"

CEventMonitor stdEventMonitor;

static const char *OrEmpty(const char *text) { return text != nullptr ? text : ""; }

CEventMonitor::CEventMonitor(const char *word1, const char *word2, const char *word3)
	: m_word1(OrEmpty(word1)), m_word2(OrEmpty(word2)), m_word3(OrEmpty(word3))
{
}

void CEventMonitor::report(CProbeLogger *) {}

void CEventMonitor::report(const char *a, const char *b, const char *c, const char *d)
{
	CProbeLogger *logger = getProbeLogger();
	if (logger == nullptr)
		return;
	char text[EVENT_TEXT_SIZE];
	snprintf(text, sizeof(text), "%s %s %s %s", OrEmpty(a), OrEmpty(b), OrEmpty(c),
		 OrEmpty(d));
	logger->SendProbeMessage("event", text);
}

void CEventMonitor::report(const char *a, const char *text) { report(a, m_word2, m_word3, text); }

void CEventMonitor::report(const char *text) { report(m_word1, m_word2, m_word3, text); }

void CEventMonitor::report(int level, const char *name, const char *format, ...)
{
	CProbeLogger *logger = getProbeLogger();
	if (logger == nullptr)
		return;
	// Level 7 passes whatever the log level is, and gets no prefix.
	if (level != 7 && level > getLogLevel())
		return;
	char text[EVENT_TEXT_SIZE];
	int prefix = 0;
	if (level != 7)
		prefix = snprintf(text, sizeof(text), "%s %d ", OrEmpty(name), level);
	if (prefix < 0)
		prefix = 0;
	if (prefix < static_cast<int>(sizeof(text))) {
		va_list args;
		va_start(args, format);
		vsnprintf(text + prefix, sizeof(text) - prefix, format, args);
		va_end(args);
	}
	logger->SendProbeMessage(level == 7 ? nullptr : "event", text);
}
