/*
 * Each sender turns its value into text and passes it to the subclass's SendProbeMessageImpl,
 * together with the logger's program name and id. Number texts live in a stack buffer. snprintf
 * cuts anything longer than 100 characters.
 */
#include "utility/ProbeLogger.h"

#include <stdio.h>

// Value texts of the number forms fit 100 characters.
static const int VALUE_TEXT_SIZE = 101;

void CProbeLogger::SendProbeMessage(const char *param, const char *value)
{
	SendProbeMessageImpl(m_programName, m_programId, param, value);
}

void CProbeLogger::SendProbeMessage(const char *param, int value)
{
	char text[VALUE_TEXT_SIZE];
	snprintf(text, sizeof(text), "%d", value);
	SendProbeMessageImpl(m_programName, m_programId, param, text);
}

void CProbeLogger::SendProbeMessage(const char *param, double value)
{
	char text[VALUE_TEXT_SIZE];
	snprintf(text, sizeof(text), "%lf", value);
	SendProbeMessageImpl(m_programName, m_programId, param, text);
}

void CProbeLogger::SendPercentageProbeMessage(const char *param, double ratio)
{
	char text[VALUE_TEXT_SIZE];
	// The ratio is multiplied by 100 and printed with two decimals and a literal percent sign, so
	// 0.5 sends "50.00%".
	snprintf(text, sizeof(text), "%.2lf%%", ratio * 100);
	SendProbeMessageImpl(m_programName, m_programId, param, text);
}
