#include "userapi/OrvexUserFlow.h"

#include <errno.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include "utility/Errors.h"
#include "utility/FileUtil.h"

static const int HEADER_SIZE = 6;

COrvexUserFlow::COrvexUserFlow(const char *name, const char *pathPrefix, bool reuse)
	: m_file(nullptr), m_phase(0), m_count(0)
{
	char fileName[512];
	snprintf(fileName, sizeof(fileName), "%s%s.con", pathPrefix, name);
	bool created = false;
	m_file = mfopen(fileName, "r+b");
	if (m_file == nullptr) {
		m_file = mfopen(fileName, "w+b");
		created = true;
	}
	if (m_file == nullptr)
		REPORT_RUNTIME_ERROR("can not open CFlow file", 331);

	struct stat status;
	off_t size = fstat(fileno(m_file), &status) == 0 ? status.st_size : -1;
	if (reuse) {
		if (size == HEADER_SIZE && ReadHeader())
			return;
		// Its count cannot be trusted: starting again repeats packages rather than losing
		// them, and the owner hears of it.
		if (!created) {
			printf("COrvexUserFlow: %s is not a six-byte counter file, counted from 0\n", fileName);
			fflush(stdout);
		}
	}
	// No reuse, or no header to take: start the phase afresh, six bytes and nothing after.
	if (!WriteHeader() || (size > HEADER_SIZE && ftruncate(fileno(m_file), HEADER_SIZE) != 0)) {
		fclose(m_file);
		m_file = nullptr;
		REPORT_RUNTIME_ERROR("can not init CFlow file", 348);
	}
}

COrvexUserFlow::~COrvexUserFlow()
{
	if (m_file != nullptr)
		fclose(m_file);
}

int COrvexUserFlow::Get(int, void *, int)
{
	REPORT_RUNTIME_ERROR("Can't use this function - COrvexUserFlow::Get\n", 284);
}

void COrvexUserFlow::SetCommPhaseNo(uint16_t phase)
{
	if (phase == m_phase)
		return;
	m_phase = phase;
	m_count = 0;
	WriteHeader();
}

bool COrvexUserFlow::Truncate(int count)
{
	m_count = static_cast<uint32_t>(count);
	return WriteHeader();
}

int COrvexUserFlow::Append(void *, int)
{
	// The message has been handled: the count rises even when the file cannot follow.
	uint32_t before = m_count++;
	WriteHeader();
	return static_cast<int>(before);
}

bool COrvexUserFlow::ReadHeader()
{
	unsigned char header[HEADER_SIZE];
	ssize_t got;
	do {
		got = pread(fileno(m_file), header, HEADER_SIZE, 0);
	} while (got < 0 && errno == EINTR);
	if (got != HEADER_SIZE)
		return false;
	m_phase = static_cast<uint16_t>((header[0] << 8) | header[1]);
	m_count = (static_cast<uint32_t>(header[2]) << 24) | (static_cast<uint32_t>(header[3]) << 16) |
		(static_cast<uint32_t>(header[4]) << 8) | header[5];
	return true;
}

bool COrvexUserFlow::WriteHeader()
{
	unsigned char header[HEADER_SIZE] = {
		static_cast<unsigned char>(m_phase >> 8), static_cast<unsigned char>(m_phase),
		static_cast<unsigned char>(m_count >> 24), static_cast<unsigned char>(m_count >> 16),
		static_cast<unsigned char>(m_count >> 8), static_cast<unsigned char>(m_count)};
	// Phase and count in one write, so the file never pairs a new phase with an old count.
	ssize_t written;
	do {
		written = pwrite(fileno(m_file), header, HEADER_SIZE, 0);
	} while (written < 0 && errno == EINTR);
	return written == HEADER_SIZE;
}
