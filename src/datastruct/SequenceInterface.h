// Source of increasing integer numbers, such as the ids of new records. One thread at a
// time; implementations hold no pointers.
#ifndef ORVEX_DATASTRUCT_SEQUENCEINTERFACE_H
#define ORVEX_DATASTRUCT_SEQUENCEINTERFACE_H

#include "utility/BaseObject.h"

class CSequenceInterface : public CBaseObject
{
public:
	~CSequenceInterface() override;

	int isA(const char *name) override;
	const char *getType() override;

	// Moves on and returns the new number.
	virtual int getNextValue() = 0;
	// The number handed out last.
	virtual int getCurrentValue() = 0;
	// The next number handed out is value + 1.
	virtual void initValue(int value) = 0;
};

#endif
