// A sequence counted in the object itself. One thread at a time.
#ifndef ORVEX_DATASTRUCT_MEMORYSEQUENCE_H
#define ORVEX_DATASTRUCT_MEMORYSEQUENCE_H

#include "datastruct/SequenceInterface.h"

class CMemorySequence : public CSequenceInterface
{
public:
	// The first number handed out is start + 1.
	explicit CMemorySequence(int start);
	~CMemorySequence() override;

	int isA(const char *name) override;
	const char *getType() override;
	// "CMemorySequence:start=%d,current=%d" at the indentation, level 0.
	void output(CLogger *logger, int indent) override;

	int getNextValue() override;
	int getCurrentValue() override { return m_current; }
	// Sets the current value; the start value stays.
	void initValue(int value) override { m_current = value; }

private:
	int m_current;
	int m_start;
};

#endif
