/*
 * Implements the concrete monitor indexes. Each one turns its stored or pointed-to value into one
 * or more probe messages when the registry walk calls report. Some keep names and texts in fixed
 * inline buffers filled by CopyInline.
 */
#include "utility/MonitorIndexKinds.h"

#include <stdio.h>

#include "utility/ProbeLogger.h"

static void CopyInline(char *to, const char *from)
{
	// The destination must hold MONITOR_INLINE_TEXT_LENGTH + 1 bytes; longer texts are cut, and a
	// null text is stored as empty.
	snprintf(to, MONITOR_INLINE_TEXT_LENGTH + 1, "%s", from != nullptr ? from : "");
}

CIntMonitorIndex::CIntMonitorIndex(const char *name, int value, int frequency)
	: CMonitorIndex(frequency), m_name(name), m_value(value)
{
}

void CIntMonitorIndex::report(CProbeLogger *logger) { logger->SendProbeMessage(m_name, m_value); }

CIntPtrMonitorIndex::CIntPtrMonitorIndex(const char *name, const int *value, int base,
					 int frequency)
	: CMonitorIndex(frequency), m_name(name), m_value(value), m_base(base)
{
}

void CIntPtrMonitorIndex::report(CProbeLogger *logger)
{
	// With a positive base the value is sent as a fraction of it, so 30 over 200 sends 0.15;
	// otherwise the raw integer is sent.
	if (m_base > 0)
		logger->SendPercentageProbeMessage(m_name, static_cast<double>(*m_value) / m_base);
	else
		logger->SendProbeMessage(m_name, *m_value);
}

CPerIntPtrMonitorIndex::CPerIntPtrMonitorIndex(const char *name, const int *value, int frequency)
	: CMonitorIndex(frequency), m_value(value), m_previous(0)
{
	CopyInline(m_name, name);
}

void CPerIntPtrMonitorIndex::report(CProbeLogger *logger)
{
	int current = *m_value;
	// The increase counts only from a positive earlier reading that the current one exceeds: 40
	// then 55 gives 15, while the first report, a start from 0 or a drop gives 0.
	int increase = (m_previous > 0 && m_previous < current) ? current - m_previous : 0;
	// The sixteen extra bytes leave room for the longer prefix and the terminator.
	char param[MONITOR_INLINE_TEXT_LENGTH + 16];
	snprintf(param, sizeof(param), "Tatal%s", m_name);
	logger->SendProbeMessage(param, current);
	snprintf(param, sizeof(param), "Increase%s", m_name);
	logger->SendProbeMessage(param, increase);
	m_previous = current;
}

CIntTotalMonitorIndex::CIntTotalMonitorIndex(const char *name, const char *totalName,
					     int frequency)
	: CMonitorIndex(frequency), m_name(name), m_value(0), m_total(0)
{
	CopyInline(m_totalName, totalName);
}

void CIntTotalMonitorIndex::report(CProbeLogger *logger)
{
	logger->SendProbeMessage(m_name, m_value);
	// m_value counts since the last report and is cleared after it, while m_total keeps the
	// running sum, so values of 3 then 4 report totals of 3 and 7.
	m_total += m_value;
	logger->SendProbeMessage(m_totalName, m_total);
	m_value = 0;
}

CIntUsageMonitorIndex::CIntUsageMonitorIndex(const char *name, int capacity, int frequency)
	: CMonitorIndex(frequency), m_name(name), m_used(0), m_capacity(capacity)
{
	// snprintf cuts the composed name to the size of m_usageName.
	snprintf(m_usageName, sizeof(m_usageName), "%sUsage", name);
}

void CIntUsageMonitorIndex::report(CProbeLogger *logger)
{
	logger->SendProbeMessage(m_name, m_used);
	// Usage is the used fraction of capacity, so 50 of 200 sends 0.25.
	logger->SendPercentageProbeMessage(m_usageName, static_cast<double>(m_used) / m_capacity);
}

CFloatMonitorIndex::CFloatMonitorIndex(const char *name, double value, int frequency)
	: CMonitorIndex(frequency), m_name(name), m_value(value)
{
}

void CFloatMonitorIndex::report(CProbeLogger *logger) { logger->SendProbeMessage(m_name, m_value); }

CBoolMonitorIndex::CBoolMonitorIndex(const char *name, bool value, int frequency)
	: CMonitorIndex(frequency), m_name(name), m_value(value)
{
}

void CBoolMonitorIndex::report(CProbeLogger *logger)
{
	logger->SendProbeMessage(m_name, m_value ? 1 : 0);
}

CStringMonitorIndex::CStringMonitorIndex(const char *name, const char *value, int frequency)
	: CMonitorIndex(frequency), m_name(name), m_value(value)
{
}

void CStringMonitorIndex::report(CProbeLogger *logger)
{
	logger->SendProbeMessage(m_name, m_value != nullptr ? m_value : "");
}

CStringBufferMonitorIndex::CStringBufferMonitorIndex(const char *name, const char *value,
						     int frequency)
	: CMonitorIndex(frequency), m_name(name)
{
	CopyInline(m_value, value);
}

void CStringBufferMonitorIndex::setValue(const char *value) { CopyInline(m_value, value); }

void CStringBufferMonitorIndex::report(CProbeLogger *logger)
{
	logger->SendProbeMessage(m_name, m_value);
}

CStringBufferArrayMonitorIndex::CStringBufferArrayMonitorIndex(const char *name,
							       const char *const *values,
							       int count, int frequency)
	: CMonitorIndex(frequency), m_name(name), m_values(values), m_count(count)
{
}

void CStringBufferArrayMonitorIndex::report(CProbeLogger *logger)
{
	// Entries are numbered from 1, and empty or null ones are skipped without renumbering, so
	// {"a", "", "c"} sends name.1 and name.3.
	for (int i = 1; i <= m_count; i++) {
		const char *text = m_values[i - 1];
		if (text == nullptr || text[0] == '\0')
			continue;
		char param[MONITOR_INLINE_TEXT_LENGTH + 16];
		snprintf(param, sizeof(param), "%s.%d", m_name, i);
		logger->SendProbeMessage(param, text);
	}
}
