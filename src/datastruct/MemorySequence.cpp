/*
 * Implements a counter kept in the object itself: the type checks answer for CMemorySequence
 * before deferring to the base, and output logs the start and current values.
 */
#include "datastruct/MemorySequence.h"

#include <string.h>

#include "utility/Logger.h"

CMemorySequence::CMemorySequence(int start) : m_current(start), m_start(start) {}

CMemorySequence::~CMemorySequence()
{
	checkType("CMemorySequence", __FILE__, __LINE__);
}

int CMemorySequence::isA(const char *name)
{
	if (strcmp(name, "CMemorySequence") == 0)
		return 1;
	return CSequenceInterface::isA(name);
}

const char *CMemorySequence::getType()
{
	return "CMemorySequence";
}

void CMemorySequence::output(CLogger *logger, int indent)
{
	checkType("CMemorySequence", __FILE__, __LINE__);
	logger->output(indent, 0, "CMemorySequence:start=%d,current=%d", m_start, m_current);
}

int CMemorySequence::getNextValue()
{
	// Increments before returning, so a sequence built with 5 hands out 6, then 7.
	return ++m_current;
}
