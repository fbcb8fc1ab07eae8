#include "datastruct/CounterFlow.h"

#include <errno.h>
#include <limits.h>
#include <string.h>
#include <unistd.h>

#include "utility/Errors.h"
#include "utility/FileUtil.h"

static const int HEADER_SIZE = 6;

CCounterFlow::CCounterFlow(const char *name, const char *pathPrefix, bool reuse)
	: m_file(nullptr), m_count(0), m_phase(0), m_writeFailed(false)
{
	memset(m_stored, 0, sizeof(m_stored));
	m_fileName[0] = '\0';
	OpenFile(name, pathPrefix, reuse);
}

CCounterFlow::CCounterFlow(int flowId, const char *pathPrefix, bool reuse)
	: m_file(nullptr), m_count(0), m_phase(0), m_writeFailed(false)
{
	memset(m_stored, 0, sizeof(m_stored));
	m_fileName[0] = '\0';
	char name[16];
	snprintf(name, sizeof(name), "%08x", static_cast<unsigned int>(flowId));
	OpenFile(name, pathPrefix, reuse);
}

CCounterFlow::~CCounterFlow()
{
	CloseFile();
}

int CCounterFlow::Get(int, void *, int)
{
	REPORT_RUNTIME_ERROR("Can't use this function - CCounterFlow::Get\n", __LINE__);
}

void CCounterFlow::SetCommPhaseNo(uint16_t phase)
{
	if (phase == m_phase)
		return;
	m_phase = phase;
	m_count = 0;
	WriteFile();
}

bool CCounterFlow::Truncate(int count)
{
	m_count = count;
	return WriteFile();
}

bool CCounterFlow::SetCount(int count)
{
	m_count = count;
	return WriteFile();
}

int CCounterFlow::Append(void *, int)
{
	if (m_count == INT_MAX)
		return -1;
	// The caller has already handled the message, so the count must rise even when the
	// file cannot follow: holding it back would make the flow refuse every later message.
	// WriteFile reports the lag; a restart then resumes from the last stored count, which
	// repeats messages rather than losing any.
	m_count++;
	WriteFile();
	return m_count - 1;
}

void CCounterFlow::OpenFile(const char *name, const char *pathPrefix, bool reuse)
{
	m_count = 0;
	CloseFile();
	snprintf(m_fileName, sizeof(m_fileName), "%s%s.con", pathPrefix, name);
	m_file = mfopen(m_fileName, "r+b");
	if (m_file == nullptr)
		m_file = mfopen(m_fileName, "w+b");
	if (m_file == nullptr)
		REPORT_RUNTIME_ERROR("can not open CFlow file", __LINE__);

	// The stream is only a holder of the descriptor: positioned reads and writes of the
	// whole header never leave half a header in a stdio buffer.
	int fd = fileno(m_file);
	unsigned char header[HEADER_SIZE];
	int got = 0;
	while (got < HEADER_SIZE) {
		ssize_t n = pread(fd, header + got, static_cast<size_t>(HEADER_SIZE - got), got);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			break;
		got += static_cast<int>(n);
	}
	memset(m_stored, 0, sizeof(m_stored));
	memcpy(m_stored, header, static_cast<size_t>(got));
	if (reuse && got == HEADER_SIZE) {
		m_phase = static_cast<uint16_t>((header[0] << 8) | header[1]);
		m_count = static_cast<int>((static_cast<uint32_t>(header[2]) << 24) |
			(static_cast<uint32_t>(header[3]) << 16) | (static_cast<uint32_t>(header[4]) << 8) |
			header[5]);
		return;
	}
	m_phase = 0;
	m_count = 0;
	if (!StoreHeader()) {
		CloseFile();
		REPORT_RUNTIME_ERROR("can not init CFlow file", __LINE__);
	}
}

void CCounterFlow::EncodeHeader(unsigned char header[6]) const
{
	uint32_t count = static_cast<uint32_t>(m_count);
	header[0] = static_cast<unsigned char>(m_phase >> 8);
	header[1] = static_cast<unsigned char>(m_phase);
	header[2] = static_cast<unsigned char>(count >> 24);
	header[3] = static_cast<unsigned char>(count >> 16);
	header[4] = static_cast<unsigned char>(count >> 8);
	header[5] = static_cast<unsigned char>(count);
}

bool CCounterFlow::StoreHeader()
{
	if (m_file == nullptr)
		return false;
	unsigned char header[HEADER_SIZE];
	EncodeHeader(header);
	int fd = fileno(m_file);
	// Phase and count go in one write, so the file never pairs a new phase with an old
	// count.
	ssize_t n;
	errno = 0;
	do {
		n = pwrite(fd, header, HEADER_SIZE, 0);
	} while (n < 0 && errno == EINTR);
	if (n == HEADER_SIZE) {
		memcpy(m_stored, header, sizeof(header));
		return true;
	}
	if (n > 0) {
		// A short write (a file-size limit) changed only the first n bytes: put those back,
		// which the same limit allows, so the file keeps its last whole header.
		int saved = errno != 0 ? errno : EFBIG;
		ssize_t undone;
		do {
			undone = pwrite(fd, m_stored, static_cast<size_t>(n), 0);
		} while (undone < 0 && errno == EINTR);
		errno = saved;
	}
	return false;
}

bool CCounterFlow::WriteFile()
{
	if (StoreHeader()) {
		m_writeFailed = false;
		return true;
	}
	if (!m_writeFailed) {
		m_writeFailed = true;
		fprintf(stderr, "CCounterFlow: can not write %s (%s): phase %u count %d kept in memory only\n",
			m_fileName, strerror(errno), m_phase, m_count);
		fflush(stderr);
	}
	return false;
}

int CCounterFlow::CloseFile()
{
	if (m_file == nullptr)
		return 0;
	int result = fclose(m_file);
	m_file = nullptr;
	return result;
}
