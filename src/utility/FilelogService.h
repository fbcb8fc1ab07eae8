// Probe logger that appends each record as one timestamped line to a log file, and rotates
// the file on a record without a parameter name. Not locked: records come from one thread
// at a time, and a rotation must not overlap another record.
#ifndef ORVEX_UTILITY_FILELOGSERVICE_H
#define ORVEX_UTILITY_FILELOGSERVICE_H

#include <stdio.h>

#include "utility/FileUtil.h"
#include "utility/ProbeLogger.h"

class CFilelogService : public CProbeLogger
{
public:
	// Null when fileName is null or empty. Program name: base name of argv[0] cut at its
	// first dot; program id: the number at the start of argv[1], else 0. A file that cannot
	// be opened leaves a service that drops every record.
	static CFilelogService *CreateInstance(int argc, char **argv, const char *fileName);
	~CFilelogService() override;

	// param set: appends "%s %s %s %d[%d]: %s %s\n"; param null: rotates, value naming
	// the archive.
	void SendProbeMessageImpl(const char *programName, int programId, const char *param,
				  const char *value) override;

	bool IsOpen() const { return m_file != nullptr; }

private:
	CFilelogService(char *programName, int programId, const char *fileName);
	void WriteLine(const char *programName, int programId, const char *param, const char *value);
	void Rotate(const char *archiveName);

	char *m_ownedName; // heap copy behind m_programName
	FILE *m_file;
	char m_hostName[101];
	char m_path[MAX_PATH_LENGTH + 1];
	int m_pid;
};

#endif
