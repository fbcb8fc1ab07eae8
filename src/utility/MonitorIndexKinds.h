// The kinds of published value: each reports one or two records under its name through the
// probe logger. Built and destroyed on any thread; reported on the thread that walks the
// registry. Names and pointed-to values belong to the caller and must outlive the index;
// the kinds that hold a name or text inline copy it, cut to their buffer.
#ifndef ORVEX_UTILITY_MONITORINDEXKINDS_H
#define ORVEX_UTILITY_MONITORINDEXKINDS_H

#include "utility/MonitorIndex.h"

// Longest inline name or text, in characters.
const int MONITOR_INLINE_TEXT_LENGTH = 100;

// (name, value)
class CIntMonitorIndex : public CMonitorIndex
{
public:
	CIntMonitorIndex(const char *name, int value, int frequency);
	void report(CProbeLogger *logger) override;
	void setValue(int value) { m_value = value; }
	void incValue(int delta = 1) { m_value += delta; }
	int getValue() const { return m_value; }

private:
	const char *m_name;
	int m_value;
};

// base > 0: (name, *value / base as a percentage); otherwise (name, *value).
class CIntPtrMonitorIndex : public CMonitorIndex
{
public:
	CIntPtrMonitorIndex(const char *name, const int *value, int base, int frequency);
	void report(CProbeLogger *logger) override;

private:
	const char *m_name;
	const int *m_value;
	int m_base;
};

// ("Tatal<name>", *value) and ("Increase<name>", the rise since the last report; 0 when
// the counter fell or on the first report).
class CPerIntPtrMonitorIndex : public CMonitorIndex
{
public:
	CPerIntPtrMonitorIndex(const char *name, const int *value, int frequency);
	void report(CProbeLogger *logger) override;

private:
	char m_name[MONITOR_INLINE_TEXT_LENGTH + 1];
	const int *m_value;
	int m_previous;
};

// (name, value) and (total name, running total); the value then starts again from 0.
class CIntTotalMonitorIndex : public CMonitorIndex
{
public:
	CIntTotalMonitorIndex(const char *name, const char *totalName, int frequency);
	void report(CProbeLogger *logger) override;
	void incValue(int delta = 1) { m_value += delta; }
	int getValue() const { return m_value; }
	int getTotal() const { return m_total; }

private:
	const char *m_name;
	char m_totalName[MONITOR_INLINE_TEXT_LENGTH + 1];
	int m_value;
	int m_total;
};

// (name, used) and ("<name>Usage", used / capacity as a percentage).
class CIntUsageMonitorIndex : public CMonitorIndex
{
public:
	CIntUsageMonitorIndex(const char *name, int capacity, int frequency);
	void report(CProbeLogger *logger) override;
	void setValue(int used) { m_used = used; }
	void incValue(int delta = 1) { m_used += delta; }
	void setCapacity(int capacity) { m_capacity = capacity; }

private:
	const char *m_name;
	char m_usageName[MONITOR_INLINE_TEXT_LENGTH + 1];
	int m_used;
	int m_capacity;
};

// (name, value "%lf")
class CFloatMonitorIndex : public CMonitorIndex
{
public:
	CFloatMonitorIndex(const char *name, double value, int frequency);
	void report(CProbeLogger *logger) override;
	void setValue(double value) { m_value = value; }

private:
	const char *m_name;
	double m_value;
};

// (name, 0 or 1)
class CBoolMonitorIndex : public CMonitorIndex
{
public:
	CBoolMonitorIndex(const char *name, bool value, int frequency);
	void report(CProbeLogger *logger) override;
	void setValue(bool value) { m_value = value; }

private:
	const char *m_name;
	bool m_value;
};

// (name, the text pointed to; a null pointer sends an empty text)
class CStringMonitorIndex : public CMonitorIndex
{
public:
	CStringMonitorIndex(const char *name, const char *value, int frequency);
	void report(CProbeLogger *logger) override;
	void setValue(const char *value) { m_value = value; }

private:
	const char *m_name;
	const char *m_value;
};

// (name, a copy of the text)
class CStringBufferMonitorIndex : public CMonitorIndex
{
public:
	CStringBufferMonitorIndex(const char *name, const char *value, int frequency);
	void report(CProbeLogger *logger) override;
	void setValue(const char *value);

private:
	const char *m_name;
	char m_value[MONITOR_INLINE_TEXT_LENGTH + 1];
};

// ("<name>.<i>", text i) for each non-empty text of the caller's array, i counted from 1.
class CStringBufferArrayMonitorIndex : public CMonitorIndex
{
public:
	CStringBufferArrayMonitorIndex(const char *name, const char *const *values, int count,
				       int frequency);
	void report(CProbeLogger *logger) override;

private:
	const char *m_name;
	const char *const *m_values;
	int m_count;
};

#endif
