/*
 * Measures elapsed time in monotonic milliseconds from the default clock. Only a start with no
 * open start records the time. Nested starts and stops only move a depth counter. The outermost
 * stop adds the span to a 32-bit total and counts a second call. When the meter is disabled, start
 * and stop return at once, so the counters stay frozen.
 */
#include "utility/TimeMeter.h"

#include <string.h>

#include "event/Clock.h"
#include "utility/Errors.h"
#include "utility/Logger.h"

CTimeMeter::CTimeMeter(const char *name, int enabled)
	: m_name(name), m_total(0), m_nesting(0), m_startTime(0), m_enabled(enabled), m_calls(0)
{
}

CTimeMeter::~CTimeMeter() { checkType("CTimeMeter", __FILE__, 25); }

int CTimeMeter::isA(const char *name)
{
	return strcmp(name, "CTimeMeter") == 0 || CBaseObject::isA(name);
}

const char *CTimeMeter::getType() { return "CTimeMeter"; }

void CTimeMeter::output(CLogger *logger, int indent)
{
	checkType("CTimeMeter", __FILE__, 42);
	logger->output(indent, 0, "CTimeMeter[%s]=%d", m_name, m_total);
}

void CTimeMeter::start()
{
	if (m_enabled == 0)
		return;
	// A nested start only deepens the count, so the outer span is measured once.
	if (m_nesting > 0) {
		m_nesting++;
		return;
	}
	m_startTime = CClock::GetDefault()->GetMonotonicMs();
	m_nesting = 1;
	m_calls++;
}

void CTimeMeter::stop()
{
	if (m_enabled == 0)
		return;
	if (m_nesting == 0)
		REPORT_DESIGN_ERROR("Time meter havn't started", 73);
	if (m_nesting > 1) {
		m_nesting--;
		return;
	}
	// Example: a start at 1000 and a stop at 1250 add 250 to the total, and this call together
	// with the start's makes two calls.
	unsigned long long now = CClock::GetDefault()->GetMonotonicMs();
	m_calls++;
	m_nesting = 0;
	// 32-bit arithmetic, wrapping rather than overflowing.
	m_total = static_cast<int>(static_cast<unsigned int>(m_total) +
				   static_cast<unsigned int>(now - m_startTime));
}

void CTimeMeter::display(FILE *stream)
{
	if (m_nesting != 0)
		fprintf(stream, "%s havn't stopped\n", m_name);
	fprintf(stream, "%s time: %d milliseconds %d calls\n", m_name, m_total, m_calls);
}
