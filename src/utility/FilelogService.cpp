/*
 * Appends probe records as timestamped lines to one file and rotates it on request. CreateInstance
 * derives the program name and id, the constructor opens the file and caches host name and pid,
 * and SendProbeMessageImpl chooses between writing and rotating.
 */
#include "utility/FilelogService.h"

#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <string>

static char *ProgramNameOf(const char *argv0)
{
	char path[512];
	snprintf(path, sizeof(path), "%s", argv0);
	const char *slash = strrchr(path, '/');
	const char *base = slash ? slash + 1 : path;
	// Leading dots are skipped and the name is cut at the next dot, so "/opt/app/.server.bin"
	// gives "server".
	while (*base == '.')
		base++;
	size_t len = strcspn(base, ".");
	// The heap copy is handed to the constructor, which keeps it in m_ownedName and frees it in
	// the destructor.
	char *name = new char[len + 1];
	memcpy(name, base, len);
	name[len] = '\0';
	return name;
}

CFilelogService *CFilelogService::CreateInstance(int argc, char **argv, const char *fileName)
{
	if (fileName == nullptr || fileName[0] == '\0')
		return nullptr;
	int id = argc >= 2 ? atoi(argv[1]) : 0;
	char *name = ProgramNameOf(argc >= 1 ? argv[0] : "");
	return new CFilelogService(name, id, fileName);
}

CFilelogService::CFilelogService(char *programName, int programId, const char *fileName)
	: CProbeLogger(programName, programId), m_ownedName(programName)
{
	m_file = mfopen(fileName, "a+t");
	convertPath(m_path, fileName);
	// One byte is held back and set below, because gethostname need not terminate a name it cuts.
	if (gethostname(m_hostName, sizeof(m_hostName) - 1) != 0)
		m_hostName[0] = '\0';
	m_hostName[sizeof(m_hostName) - 1] = '\0';
	m_pid = getpid();
}

CFilelogService::~CFilelogService()
{
	if (m_file != nullptr)
		fclose(m_file);
	delete[] m_ownedName;
}

void CFilelogService::SendProbeMessageImpl(const char *programName, int programId,
					   const char *param, const char *value)
{
	if (m_file == nullptr)
		return;
	if (param != nullptr)
		WriteLine(programName, programId, param, value);
	else
		Rotate(value);
}

void CFilelogService::WriteLine(const char *programName, int programId, const char *param,
				const char *value)
{
	time_t now = time(nullptr);
	struct tm local;
	localtime_r(&now, &local);
	char stamp[101];
	strftime(stamp, sizeof(stamp), "%b %d %H:%M:%S", &local);
	fprintf(m_file, "%s %s %s %d[%d]: %s %s\n", stamp, m_hostName, programName, programId,
		m_pid, param, value);
	// Flushed per line, so each record reaches the file before the next is written.
	fflush(m_file);
}

void CFilelogService::Rotate(const char *archiveName)
{
	fclose(m_file);
	m_file = nullptr;

	const char *slash = strrchr(m_path, '/');
	// dir keeps its trailing slash, so "log/app.log" with archive "old" moves to
	// "log/old/app.log", or to "log/old_app.log" when the directory cannot be made.
	std::string dir = slash ? std::string(m_path, slash + 1 - m_path) : std::string();
	std::string base = slash ? std::string(slash + 1) : std::string(m_path);
	std::string archiveDir = dir + archiveName;
	std::string archivePath;
	if (mkdir(archiveDir.c_str(), 0775) == 0 || errno == EEXIST)
		archivePath = archiveDir + "/" + base;
	else
		archivePath = archiveDir + "_" + base;
	rename(m_path, archivePath.c_str());

	m_file = mfopen(m_path, "a+t");
}
