/*
 * Keeps the process-wide list of monitor indexes and the scheduler that walks it. Constructors add
 * themselves under a mutex. init sets the log level and switches from a parameter map and installs
 * the probe logger. handleOne, called once per unit of work, samples the clock only now and then
 * and makes due indexes report.
 */
#include "utility/MonitorIndex.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "event/Clock.h"
#include "utility/Errors.h"
#include "utility/MonitorIndexKinds.h"
#include "utility/ParameterMap.h"

bool UseBizStatusLog = true;
bool UseBizOperationLog = true;
bool UseBizExceptionLog = true;
bool UseNetStatusLog = true;
bool UseNetConnectLog = true;
bool UseNetIOLog = true;
bool UseNetPackageLog = true;
bool UseNetCompressLog = true;
bool UseNetExceptionLog = true;
bool UseProcessLog = true;

// Constant-initialised, so that indexes built by other objects at load find them ready.
std::vector<CMonitorIndex *> *CMonitorIndex::m_indexList = nullptr;
pthread_mutex_t CMonitorIndex::m_criticalVar = PTHREAD_MUTEX_INITIALIZER;
bool CMonitorIndex::m_inited = false;
CProbeLogger *CMonitorIndex::m_probeLogger = nullptr;
int CMonitorIndex::m_logLevel = 0;
time_t CMonitorIndex::m_minNextTime = 0;
// Starting at 1 makes the first handleOne call look at the clock.
int CMonitorIndex::m_handleCountWait = 1;
int CMonitorIndex::m_handleCountCheckFrequncy = 1;

namespace {

struct TLogSwitch
{
	const char *name;
	bool *value;
	int minLevel; // the lowest level at which the switch is on
};

// In the order in which init reads their keys.
const TLogSwitch g_logSwitches[] = {
	{"UseBizStatusLog", &UseBizStatusLog, 5},
	{"UseBizOperationLog", &UseBizOperationLog, 5},
	{"UseBizExceptionLog", &UseBizExceptionLog, 2},
	{"UseNetStatusLog", &UseNetStatusLog, 5},
	{"UseNetConnectLog", &UseNetConnectLog, 5},
	{"UseNetIOLog", &UseNetIOLog, 5},
	{"UseNetPackageLog", &UseNetPackageLog, 6},
	{"UseNetCompressLog", &UseNetCompressLog, 6},
	{"UseNetExceptionLog", &UseNetExceptionLog, 2},
	{"UseProcessLog", &UseProcessLog, 5},
};

// A null map or a missing key reads as the empty text, which init treats as unset.
const char *Lookup(CParameterMap *config, const char *name)
{
	if (config == nullptr)
		return "";
	const char *value = config->getConfig(name, nullptr);
	return value != nullptr ? value : "";
}

int ParseLogLevel(const char *text)
{
	if (strcmp(text, "debug") == 0)
		return 6;
	if (strcmp(text, "info") == 0)
		return 5;
	if (strcmp(text, "critical") == 0)
		return 2;
	if (strcmp(text, "none") == 0)
		return 0;
	// Any other text that does not start with a digit means debug; numbers are clamped to 0..6, so
	// "9" gives 6, "3x" gives 3 and "-1" gives 6.
	if (text[0] < '0' || text[0] > '9')
		return 6;
	long level = strtol(text, nullptr, 10);
	return static_cast<int>(std::min(6L, std::max(0L, level)));
}

} // namespace

void CMonitorIndex::prepareRegistry()
{
	pthread_mutex_lock(&m_criticalVar);
	if (!m_inited) {
		m_indexList = new std::vector<CMonitorIndex *>();
		m_inited = true;
	}
	pthread_mutex_unlock(&m_criticalVar);
}

time_t CMonitorIndex::nowSeconds()
{
	return static_cast<time_t>(CClock::GetDefault()->GetMonotonicMs() / 1000);
}

CMonitorIndex::CMonitorIndex(int frequency)
	: m_frequency(frequency), m_nextReportTime(0), m_registered(true)
{
	// The schedule divides by the frequency.
	if (frequency < 1)
		REPORT_DESIGN_ERROR("monitor index frequency below 1 second", 103);
	prepareRegistry();
	pthread_mutex_lock(&m_criticalVar);
	m_indexList->push_back(this);
	pthread_mutex_unlock(&m_criticalVar);
}

CMonitorIndex::CMonitorIndex() : m_frequency(1), m_nextReportTime(0), m_registered(false)
{
	prepareRegistry();
}

CMonitorIndex::~CMonitorIndex()
{
	// Indexes built by the protected constructor were never added, so there is nothing to remove.
	if (!m_registered)
		return;
	pthread_mutex_lock(&m_criticalVar);
	auto it = std::find(m_indexList->begin(), m_indexList->end(), this);
	if (it != m_indexList->end())
		m_indexList->erase(it);
	pthread_mutex_unlock(&m_criticalVar);
}

void CMonitorIndex::init(CProbeLogger *logger, CParameterMap *config)
{
	const char *levelText = Lookup(config, "LogLevel");
	int level = 6;
	// With no LogLevel key the level stays 6 and the switches keep their current values; otherwise
	// each switch is on exactly when the level reaches its minimum, so "critical" turns on only
	// the two exception switches.
	if (levelText[0] != '\0') {
		level = ParseLogLevel(levelText);
		for (const TLogSwitch &s : g_logSwitches)
			*s.value = level >= s.minLevel;
	}
	m_logLevel = level;
	// An explicit "yes" or "no" then overrides the level, so UseNetIOLog=yes keeps that switch on
	// under "critical"; any other value leaves the switch as it is.
	for (const TLogSwitch &s : g_logSwitches) {
		const char *value = Lookup(config, s.name);
		if (strcmp(value, "yes") == 0)
			*s.value = true;
		else if (strcmp(value, "no") == 0)
			*s.value = false;
	}
	if (logger != nullptr) {
		setProbeLogger(logger);
		// Lives as long as the process.
		new CBoolMonitorIndex("IsActive", true, 20);
	}
}

void CMonitorIndex::setProbeLogger(CProbeLogger *logger) { m_probeLogger = logger; }

void CMonitorIndex::setHandleCountCheckFrequncy(int frequency)
{
	// A value of 1 or less makes every handleOne call look at the clock.
	m_handleCountCheckFrequncy = frequency;
}

void CMonitorIndex::reportAll()
{
	if (m_probeLogger == nullptr || m_indexList == nullptr)
		return;
	for (CMonitorIndex *index : *m_indexList)
		index->report(m_probeLogger);
}

void CMonitorIndex::handleOne()
{
	if (--m_handleCountWait > 0)
		return;
	m_handleCountWait = m_handleCountCheckFrequncy;
	if (m_probeLogger == nullptr || m_indexList == nullptr)
		return;
	time_t now = nowSeconds();
	// m_minNextTime is the earliest due time seen in the last walk, so calls before it skip the
	// walk.
	if (now < m_minNextTime)
		return;
	bool first = true;
	for (CMonitorIndex *index : *m_indexList) {
		// With now at 125, a 60 s index is next due at 180 and a 300 s index at 425.
		if (index->m_nextReportTime <= now) {
			index->report(m_probeLogger);
			// Short periods fall on multiples of the period.
			if (index->m_frequency > 60)
				index->m_nextReportTime = now + index->m_frequency;
			else
				index->m_nextReportTime = (now / index->m_frequency + 1) * index->m_frequency;
		}
		// The first index resets the minimum, so a due time from an earlier walk does not linger.
		if (first || index->m_nextReportTime < m_minNextTime)
			m_minNextTime = index->m_nextReportTime;
		first = false;
	}
}
