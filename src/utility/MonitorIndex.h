// Monitoring values published periodically to the installed probe logger. Every index
// enters one process-wide registry when it is built and leaves it when destroyed; a
// program's work loop calls handleOne, which makes each due index report.
// Indexes may be built and destroyed on any thread (the registry is locked for that);
// handleOne, reportAll and the reports run on one thread at a time. Indexes do not own the
// names and values they point to; the probe logger is the program's.
#ifndef ORVEX_UTILITY_MONITORINDEX_H
#define ORVEX_UTILITY_MONITORINDEX_H

#include <pthread.h>
#include <time.h>

#include <vector>

class CProbeLogger;
class CParameterMap;

class IMonitorIndex
{
public:
	virtual void report(CProbeLogger *logger) = 0;
};

class CMonitorIndex : public IMonitorIndex
{
public:
	// Registers the index, due at the next registry walk. A frequency below 1 second is a
	// design error.
	explicit CMonitorIndex(int frequency);
	virtual ~CMonitorIndex();
	CMonitorIndex(const CMonitorIndex &) = delete;
	CMonitorIndex &operator=(const CMonitorIndex &) = delete;

	// Sets the event level and the log switches from config ("LogLevel" and one key per
	// switch), then, when logger is set, installs it and publishes "IsActive" every 20 s.
	static void init(CProbeLogger *logger, CParameterMap *config);
	static void setProbeLogger(CProbeLogger *logger);
	// handleOne looks at the clock once in this many calls.
	static void setHandleCountCheckFrequncy(int frequency);
	// Every registered index reports once, whatever its schedule.
	static void reportAll();
	// The scheduler step, meant to be called for every unit of work the program handles.
	static void handleOne();

	static int getLogLevel() { return m_logLevel; }
	static CProbeLogger *getProbeLogger() { return m_probeLogger; }

protected:
	// For the event monitor, which reports on demand and is not registered.
	CMonitorIndex();

private:
	static void prepareRegistry();
	static time_t nowSeconds();

	int m_frequency;
	time_t m_nextReportTime;
	bool m_registered;

	static std::vector<CMonitorIndex *> *m_indexList;
	static pthread_mutex_t m_criticalVar; // guards m_indexList's additions and removals
	static bool m_inited;
	static CProbeLogger *m_probeLogger;
	static int m_logLevel;
	static time_t m_minNextTime;
	static int m_handleCountWait;
	static int m_handleCountCheckFrequncy;
};

// Switches for the program's own use, all true at load, set by CMonitorIndex::init.
extern bool UseBizStatusLog;
extern bool UseBizOperationLog;
extern bool UseBizExceptionLog;
extern bool UseNetStatusLog;
extern bool UseNetConnectLog;
extern bool UseNetIOLog;
extern bool UseNetPackageLog;
extern bool UseNetCompressLog;
extern bool UseNetExceptionLog;
extern bool UseProcessLog;

#endif
