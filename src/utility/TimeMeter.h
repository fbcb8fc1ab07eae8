// A nestable stopwatch: accumulates the milliseconds of a named piece of work and counts
// calls. Only the outermost start and stop measure. One thread per meter; the name is the
// caller's and must outlive the meter.
#ifndef ORVEX_UTILITY_TIMEMETER_H
#define ORVEX_UTILITY_TIMEMETER_H

#include <stdio.h>

#include "utility/BaseObject.h"

class CTimeMeter : public CBaseObject
{
public:
	// enabled 0: start and stop do nothing.
	CTimeMeter(const char *name, int enabled);
	~CTimeMeter() override;

	int isA(const char *name) override;
	const char *getType() override;
	// "CTimeMeter[%s]=%d" of name and total, at level 0.
	void output(CLogger *logger, int indent) override;

	void start();
	// A stop without a start is a design error. The outermost start and its stop each
	// count a call.
	void stop();
	void allow(int enabled) { m_enabled = enabled; }

	int getTime() const { return m_total; }
	int getCallCount() const { return m_calls; }
	const char *getName() const { return m_name; }
	// "%s havn't stopped" while a start is open, then "%s time: %d milliseconds %d calls".
	void display(FILE *stream);

private:
	const char *m_name;
	int m_total;
	int m_nesting;
	unsigned long long m_startTime; // monotonic milliseconds of the outermost start
	int m_enabled;
	int m_calls;
};

#endif
