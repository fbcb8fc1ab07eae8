/*
 * Holds one current state and moves it only along the transitions that the caller's per-state
 * masks allow, calling the shiftAction hook before each accepted move.
 */
#include "datastruct/CFiniteState.h"

#include <string.h>

#include "utility/Errors.h"
#include "utility/Logger.h"

static const int MAX_STATES = 32;

CFiniteState::CFiniteState(int stateCount, int *transitionMasks, char **stateNames, int initialState)
	: m_stateCount(stateCount), m_transitionMasks(transitionMasks), m_stateNames(stateNames), m_state(initialState)
{
	// Each mask has one bit per target state, so at most 32 states are allowed, and the initial
	// state must be one of them.
	if (stateCount > MAX_STATES || initialState < 0 || initialState >= stateCount)
		REPORT_DESIGN_ERROR("invalid finite state machine", 20);
}

int CFiniteState::isA(const char *name)
{
	return strcmp(name, "CFiniteState") == 0 || CBaseObject::isA(name);
}

const char *CFiniteState::getType()
{
	return "CFiniteState";
}

void CFiniteState::shiftAction(int, int)
{
}

int CFiniteState::shiftState(int newState)
{
	// Out-of-range targets and moves to the current state are refused before the mask is read. For
	// example, a mask of 0x6 for state 0 allows moves to 1 and 2: a shift to 2 tests (6 >> 2) & 1
	// = 1 and succeeds.
	if (newState < 0 || newState >= m_stateCount || newState == m_state)
		return 0;
	// Unsigned, so that state 31 can be allowed through the top bit.
	unsigned mask = static_cast<unsigned>(m_transitionMasks[m_state]);
	if (((mask >> newState) & 1u) == 0)
		return 0;
	shiftAction(m_state, newState);
	m_state = newState;
	return 1;
}

void CFiniteState::output(CLogger *logger, int indent)
{
	checkType("CFiniteState", __FILE__, __LINE__);
	logger->output(indent, 0, "CFiniteState");
	for (int s = 0; s < m_stateCount; s++) {
		logger->output(indent + 1, 0, "%s", m_stateNames[s]);
		if (s == m_state)
			logger->output("*");
	}
}
