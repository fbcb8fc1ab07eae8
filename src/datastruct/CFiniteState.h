// Table-driven state machine of at most 32 states: the mask of each state says which states it
// may move to, and every other move is refused. Derived classes react in shiftAction.
// One thread at a time; the masks and names are the caller's arrays, kept, not copied.
#ifndef ORVEX_DATASTRUCT_CFINITESTATE_H
#define ORVEX_DATASTRUCT_CFINITESTATE_H

#include "utility/BaseObject.h"

class CFiniteState : public CBaseObject
{
public:
	// Bit t of transitionMasks[s] allows the move from s to t.
	CFiniteState(int stateCount, int *transitionMasks, char **stateNames, int initialState);

	int isA(const char *name) override;
	// The states by name, the current one marked "*".
	void output(CLogger *logger, int indent) override;
	const char *getType() override;
	// Runs before the move takes effect: getState still answers oldState.
	virtual void shiftAction(int oldState, int newState);

	int getState() const { return m_state; }
	// 1 when the machine moved, 0 when the move was refused.
	int shiftState(int newState);

private:
	int m_stateCount;
	int *m_transitionMasks;
	char **m_stateNames;
	int m_state;
};

#endif
