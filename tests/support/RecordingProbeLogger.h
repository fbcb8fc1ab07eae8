// A probe logger that records every record it is sent, for tests that watch the monitor as
// a host program would. Any thread may send; Take and Snapshot may run meanwhile.
#ifndef ORVEX_TESTS_SUPPORT_RECORDINGPROBELOGGER_H
#define ORVEX_TESTS_SUPPORT_RECORDINGPROBELOGGER_H

#include <mutex>
#include <ostream>
#include <string>
#include <vector>

#include "utility/ProbeLogger.h"

struct ProbeRecord
{
	bool hasParam; // false for a record sent without a parameter name
	std::string param;
	std::string value;

	bool operator==(const ProbeRecord &o) const
	{
		return hasParam == o.hasParam && param == o.param && value == o.value;
	}
};

inline ProbeRecord Rec(const char *param, const char *value) { return {true, param, value}; }
inline ProbeRecord Raw(const char *value) { return {false, "", value}; }

inline std::ostream &operator<<(std::ostream &os, const ProbeRecord &r)
{
	return os << (r.hasParam ? r.param : std::string("<null>")) << " = " << r.value;
}

class RecordingProbeLogger : public CProbeLogger
{
public:
	RecordingProbeLogger() : CProbeLogger("prog", 3) {}
	void SendProbeMessageImpl(const char *programName, int programId, const char *param,
				  const char *value) override
	{
		std::lock_guard<std::mutex> guard(m_lock);
		lastProgram = programName;
		lastId = programId;
		records.push_back({param != nullptr, param != nullptr ? param : "", value});
	}
	// Returns what was sent since the last call.
	std::vector<ProbeRecord> Take()
	{
		std::lock_guard<std::mutex> guard(m_lock);
		std::vector<ProbeRecord> taken;
		taken.swap(records);
		return taken;
	}
	// What was sent since the last Take, which stays recorded.
	std::vector<ProbeRecord> Snapshot()
	{
		std::lock_guard<std::mutex> guard(m_lock);
		return records;
	}

	// Read directly only while nothing sends.
	std::vector<ProbeRecord> records;
	std::string lastProgram;
	int lastId = -1;

private:
	std::mutex m_lock;
};

#endif
