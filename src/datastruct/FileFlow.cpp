#include "datastruct/FileFlow.h"

#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include "datastruct/Date.h"
#include "utility/Errors.h"
#include "utility/FileUtil.h"

namespace {

const int PHASE_SIZE = 2;
const int ENTRY_SIZE = 16;
const int LENGTH_SIZE = 4;

void PutBigEndian(unsigned char *out, unsigned long long value, int size)
{
	for (int i = size - 1; i >= 0; i--) {
		out[i] = static_cast<unsigned char>(value);
		value >>= 8;
	}
}

unsigned long long GetBigEndian(const unsigned char *in, int size)
{
	unsigned long long value = 0;
	for (int i = 0; i < size; i++)
		value = (value << 8) | in[i];
	return value;
}

// Reads exactly size bytes at offset; false on an error or a short file.
bool ReadAt(FILE *file, void *buffer, size_t size, long long offset)
{
	int fd = fileno(file);
	char *p = static_cast<char *>(buffer);
	while (size > 0) {
		ssize_t n = pread(fd, p, size, static_cast<off_t>(offset));
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		p += n;
		offset += n;
		size -= static_cast<size_t>(n);
	}
	return true;
}

// Appends head and body whole (the descriptor is in append mode); false when the disk
// refuses some of it.
bool AppendAll(FILE *file, const void *head, size_t headSize, const void *body, size_t bodySize)
{
	int fd = fileno(file);
	struct iovec parts[2];
	parts[0].iov_base = const_cast<void *>(head);
	parts[0].iov_len = headSize;
	parts[1].iov_base = const_cast<void *>(body);
	parts[1].iov_len = bodySize;
	int first = 0;
	int count = bodySize > 0 ? 2 : 1;
	while (first < count) {
		ssize_t n = writev(fd, parts + first, count - first);
		if (n < 0 && errno == EINTR)
			continue;
		if (n <= 0)
			return false;
		size_t written = static_cast<size_t>(n);
		while (first < count && written >= parts[first].iov_len) {
			written -= parts[first].iov_len;
			first++;
		}
		if (first < count) {
			parts[first].iov_base = static_cast<char *>(parts[first].iov_base) + written;
			parts[first].iov_len -= written;
		}
	}
	return true;
}

bool CutTo(FILE *file, long long size)
{
	int rc;
	do {
		rc = ftruncate(fileno(file), static_cast<off_t>(size));
	} while (rc != 0 && errno == EINTR);
	return rc == 0;
}

// The path as mfopen opens it; false when it is too long to be opened at all.
bool SystemPath(const std::string &path, char converted[MAX_PATH_LENGTH + 1])
{
	if (path.size() > static_cast<size_t>(MAX_PATH_LENGTH))
		return false;
	convertPath(converted, path.c_str());
	return true;
}

bool IsFolder(const char *path)
{
	struct stat st;
	return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool Exists(const char *path)
{
	struct stat st;
	return lstat(path, &st) == 0;
}

} // namespace

CFileFlow::CFileFlow(const char *name, const char *pathPrefix, bool reuse)
	: m_idFile(nullptr), m_contentFile(nullptr), m_count(0), m_nContentSize(0),
	  m_lastReadId(-1), m_nextReadOffset(0), m_phase(0)
{
	m_name[0] = '\0';
	m_pathPrefix[0] = '\0';
	OpenFile(name, pathPrefix, reuse);
}

CFileFlow::CFileFlow(int flowId, const char *pathPrefix, bool reuse)
	: m_idFile(nullptr), m_contentFile(nullptr), m_count(0), m_nContentSize(0),
	  m_lastReadId(-1), m_nextReadOffset(0), m_phase(0)
{
	m_name[0] = '\0';
	m_pathPrefix[0] = '\0';
	char name[16];
	snprintf(name, sizeof(name), "%08x", static_cast<unsigned int>(flowId));
	OpenFile(name, pathPrefix, reuse);
}

CFileFlow::~CFileFlow()
{
	CloseFile();
}

void CFileFlow::CloseFile()
{
	if (m_idFile != nullptr)
		fclose(m_idFile);
	if (m_contentFile != nullptr)
		fclose(m_contentFile);
	m_idFile = nullptr;
	m_contentFile = nullptr;
}

int CFileFlow::GetCount()
{
	CLockGuard guard(m_lock);
	return m_count;
}

void CFileFlow::OpenFile(const char *name, const char *pathPrefix, bool reuse)
{
	CloseFile();
	// A cut name or prefix would open, and later archive, some other flow's files.
	if (strlen(name) >= static_cast<size_t>(NAME_LENGTH) ||
		strlen(pathPrefix) >= static_cast<size_t>(NAME_LENGTH))
		REPORT_RUNTIME_ERROR("can not open CFlow file", __LINE__);
	if (name != m_name)
		memmove(m_name, name, strlen(name) + 1);
	if (pathPrefix != m_pathPrefix)
		memmove(m_pathPrefix, pathPrefix, strlen(pathPrefix) + 1);
	m_idFileName = std::string(m_pathPrefix) + m_name + ".id";
	m_contentFileName = std::string(m_pathPrefix) + m_name + ".con";
	m_count = 0;
	m_nContentSize = 0;
	m_checkpoints.assign(1, 0);
	m_lastReadId = -1;
	m_nextReadOffset = 0;

	m_idFile = mfopen(m_idFileName.c_str(), "a+b");
	m_contentFile = mfopen(m_contentFileName.c_str(), "a+b");
	if (m_idFile == nullptr || m_contentFile == nullptr) {
		CloseFile();
		REPORT_RUNTIME_ERROR("can not open CFlow file", __LINE__);
	}
	if (!reuse) {
		if (!InitFile()) {
			CloseFile();
			REPORT_RUNTIME_ERROR("can not init CFlow file", __LINE__);
		}
		return;
	}

	struct stat st;
	if (fstat(fileno(m_contentFile), &st) != 0)
		REPORT_RUNTIME_ERROR("Problem getting file information", __LINE__);
	m_nContentSize = st.st_size;
	unsigned char phase[PHASE_SIZE];
	if (!ReadAt(m_idFile, phase, PHASE_SIZE, 0)) {
		if (!InitFile()) {
			CloseFile();
			REPORT_RUNTIME_ERROR("can not init CFlow file", __LINE__);
		}
		return;
	}
	m_phase = static_cast<uint16_t>(GetBigEndian(phase, PHASE_SIZE));
	if (fstat(fileno(m_idFile), &st) != 0)
		REPORT_RUNTIME_ERROR("Problem getting file information", __LINE__);
	long long idEnd = st.st_size;
	unsigned char entry[ENTRY_SIZE];
	for (long long at = PHASE_SIZE; at + ENTRY_SIZE <= idEnd && ReadAt(m_idFile, entry, ENTRY_SIZE, at);
		 at += ENTRY_SIZE) {
		m_checkpoints.push_back(static_cast<long long>(GetBigEndian(entry, 8)));
		m_count += BLOCK_SIZE;
	}
	LoadTail();
}

void CFileFlow::LoadTail()
{
	long long offset = m_checkpoints.back();
	int records = 0;
	while (offset <= m_nContentSize && m_nContentSize - offset >= LENGTH_SIZE &&
		records < BLOCK_SIZE) {
		uint32_t length;
		if (!ReadLength(offset, length))
			REPORT_RUNTIME_ERROR("Can not read content file for CFlow", __LINE__);
		if (length > static_cast<unsigned long long>(m_nContentSize - offset - LENGTH_SIZE))
			break;
		offset += LENGTH_SIZE + length;
		records++;
	}
	// A checkpoint past the end of the content, or a full block of records without its
	// checkpoint, cannot be told apart from damage: stop rather than guess at a repair.
	if (offset > m_nContentSize || records >= BLOCK_SIZE)
		REPORT_RUNTIME_ERROR("size!=m_nContentSize || i>=BLOCK_SIZE", __LINE__);
	if (offset < m_nContentSize) {
		// Only a crash in the middle of Append leaves part of a record at the end: that
		// message was never counted, so dropping it loses nothing that was stored.
		if (!CutTo(m_contentFile, offset))
			REPORT_RUNTIME_ERROR("can not init CFlow file", __LINE__);
		fprintf(stderr, "CFileFlow: removed an incomplete last record (%lld bytes) from %s\n",
			m_nContentSize - offset, m_contentFileName.c_str());
		fflush(stderr);
		m_nContentSize = offset;
	}
	m_count += records;
}

bool CFileFlow::ReadLength(long long offset, uint32_t &length)
{
	unsigned char word[LENGTH_SIZE];
	if (!ReadAt(m_contentFile, word, LENGTH_SIZE, offset))
		return false;
	length = static_cast<uint32_t>(GetBigEndian(word, LENGTH_SIZE));
	return true;
}

bool CFileFlow::Locate(int id, long long &offset)
{
	if (id == m_lastReadId + 1) {
		offset = m_nextReadOffset;
		return true;
	}
	offset = m_checkpoints[static_cast<size_t>(id / BLOCK_SIZE)];
	for (int skip = id % BLOCK_SIZE; skip > 0; skip--) {
		uint32_t length;
		if (!ReadLength(offset, length))
			return false;
		offset += LENGTH_SIZE + static_cast<long long>(length);
	}
	return true;
}

int CFileFlow::Get(int id, void *buffer, int length)
{
	CLockGuard guard(m_lock);
	if (id < 0 || id >= m_count)
		return -1;
	long long offset;
	uint32_t size;
	if (!Locate(id, offset) || !ReadLength(offset, size))
		REPORT_RUNTIME_ERROR("Can not read content file for CFlow", __LINE__);
	if (length < 0 || size > static_cast<uint32_t>(length))
		REPORT_RUNTIME_ERROR("Insufficient buffer length while reading CFlow", __LINE__);
	if (size > 0 && !ReadAt(m_contentFile, buffer, size, offset + LENGTH_SIZE))
		REPORT_RUNTIME_ERROR("Can not read content file for CFlow", __LINE__);
	m_lastReadId = id;
	m_nextReadOffset = offset + LENGTH_SIZE + size;
	return static_cast<int>(size);
}

int CFileFlow::Append(void *data, int length)
{
	if (length < 0 || (data == nullptr && length > 0))
		return -1;
	CLockGuard guard(m_lock);
	if (m_count == INT_MAX)
		return -1;
	unsigned char head[LENGTH_SIZE];
	PutBigEndian(head, static_cast<unsigned long long>(length), LENGTH_SIZE);
	if (!AppendAll(m_contentFile, head, LENGTH_SIZE, data, static_cast<size_t>(length))) {
		// Take back what did get written, so the next start finds whole records only.
		CutTo(m_contentFile, m_nContentSize);
		REPORT_RUNTIME_ERROR("Can not write content file for CFlow", __LINE__);
	}
	long long recordStart = m_nContentSize;
	m_count++;
	m_nContentSize += LENGTH_SIZE + static_cast<long long>(length);
	if (m_count % BLOCK_SIZE == 0) {
		m_checkpoints.push_back(m_nContentSize);
		if (!WriteIdEntry(m_nContentSize)) {
			// Without its checkpoint the block could not be loaded again: drop the message
			// and the partial entry so the files keep the state before this call.
			m_checkpoints.pop_back();
			m_count--;
			m_nContentSize = recordStart;
			CutTo(m_contentFile, m_nContentSize);
			CutTo(m_idFile, PHASE_SIZE + ENTRY_SIZE * static_cast<long long>(m_count / BLOCK_SIZE));
			REPORT_RUNTIME_ERROR("Can not write id file for CFlow", __LINE__);
		}
	}
	return m_count - 1;
}

bool CFileFlow::WriteIdEntry(long long checkpoint)
{
	unsigned char entry[ENTRY_SIZE];
	memset(entry, 0, sizeof(entry));
	PutBigEndian(entry, static_cast<unsigned long long>(checkpoint), 8);
	return AppendAll(m_idFile, entry, ENTRY_SIZE, nullptr, 0);
}

bool CFileFlow::WritePhase()
{
	unsigned char phase[PHASE_SIZE];
	PutBigEndian(phase, m_phase, PHASE_SIZE);
	// The descriptor appends; the phase is rewritten in place with append mode lifted for
	// this one write.
	int fd = fileno(m_idFile);
	int flags = fcntl(fd, F_GETFL);
	if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_APPEND) != 0)
		return false;
	ssize_t n;
	do {
		n = pwrite(fd, phase, PHASE_SIZE, 0);
	} while (n < 0 && errno == EINTR);
	fcntl(fd, F_SETFL, flags);
	return n == PHASE_SIZE;
}

bool CFileFlow::InitFile()
{
	long long offset;
	if (!Locate(m_count, offset))
		REPORT_RUNTIME_ERROR("Can not read content file for CFlow", __LINE__);
	m_nContentSize = offset;
	m_checkpoints.resize(static_cast<size_t>(m_count / BLOCK_SIZE + 1));
	bool cut = CutTo(m_contentFile, m_nContentSize);
	cut = CutTo(m_idFile, PHASE_SIZE + ENTRY_SIZE * static_cast<long long>(m_count / BLOCK_SIZE)) && cut;
	bool written = WritePhase();
	m_lastReadId = -1;
	m_nextReadOffset = 0;
	return cut && written;
}

bool CFileFlow::Truncate(int count)
{
	if (count < 0 || count >= m_count)
		return true;
	m_count = count;
	return InitFile();
}

void CFileFlow::SetCommPhaseNo(uint16_t phase)
{
	if (phase == m_phase)
		return;
	if (m_phase >= CDate::DateToLong("20000101"))
		Flow_Backup();
	m_phase = phase;
	m_count = 0;
	InitFile();
}

bool CFileFlow::MoveInto(const std::string &target, const std::string &idFile,
	const std::string &contentFile)
{
	char idFrom[MAX_PATH_LENGTH + 1], idTo[MAX_PATH_LENGTH + 1];
	char contentFrom[MAX_PATH_LENGTH + 1], contentTo[MAX_PATH_LENGTH + 1];
	if (!SystemPath(idFile, idFrom) || !SystemPath(contentFile, contentFrom) ||
		!SystemPath(target + m_name + ".id", idTo) || !SystemPath(target + m_name + ".con", contentTo))
		return false;
	// rename would replace an earlier archive of the same day.
	if (Exists(idTo) || Exists(contentTo))
		return false;
	if (rename(idFrom, idTo) != 0)
		return false;
	if (rename(contentFrom, contentTo) != 0) {
		// Keep the pair together: a content file without its id file cannot be loaded.
		rename(idTo, idFrom);
		return false;
	}
	return true;
}

void CFileFlow::Flow_Backup()
{
	CloseFile();
	char day[16];
	snprintf(day, sizeof(day), "%s", CDate::LongToDate(m_phase));
	std::string folder = std::string(m_pathPrefix) + day + '/';
	std::string target = std::string(m_pathPrefix) + day + '_';
	char made[MAX_PATH_LENGTH + 1];
	// An existing file of the folder's name is no folder: the archive then takes the
	// names with '_' as when the folder cannot be made.
	if (SystemPath(folder, made) && (mkdir(made, 0775) == 0 || (errno == EEXIST && IsFolder(made))))
		target = folder;
	// Files that could not be archived must not be emptied by the fresh start either.
	if (!MoveInto(target, m_idFileName, m_contentFileName))
		REPORT_RUNTIME_ERROR("can not archive CFlow file", __LINE__);
	OpenFile(m_name, m_pathPrefix, false);
}
