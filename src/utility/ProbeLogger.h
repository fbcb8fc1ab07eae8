// Sink of monitoring records, each a parameter name and a value text. Senders format the
// value and hand it to SendProbeMessageImpl with the sink's program name and id.
#ifndef ORVEX_UTILITY_PROBELOGGER_H
#define ORVEX_UTILITY_PROBELOGGER_H

class CProbeLogger
{
public:
	CProbeLogger(const char *programName, int programId)
		: m_programName(programName), m_programId(programId)
	{
	}
	virtual ~CProbeLogger() {}
	virtual void SendProbeMessageImpl(const char *programName, int programId,
					  const char *param, const char *value) = 0;

	void SendProbeMessage(const char *param, const char *value);
	void SendProbeMessage(const char *param, int value);
	void SendProbeMessage(const char *param, double value);
	// ratio 0.125 sends "12.50%".
	void SendPercentageProbeMessage(const char *param, double ratio);

protected:
	const char *m_programName;
	int m_programId;
};

#endif
