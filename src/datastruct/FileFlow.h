// A flow kept on disk in two files: prefix + name + ".con" holds the messages as records
// (u32 big-endian length, then the bytes) and prefix + name + ".id" holds the phase (u16
// big-endian) and, every 100 messages, a 16-byte checkpoint (u64 big-endian offset of
// message 100k, then 8 zero bytes). A phase change away from a real trading day moves the
// day's files into a folder named after it. Get, Append and GetCount may be called from
// different threads (one writer); every other call runs while no other thread uses the
// flow. The flow owns its two open files.
#ifndef ORVEX_DATASTRUCT_FILEFLOW_H
#define ORVEX_DATASTRUCT_FILEFLOW_H

#include <stdio.h>

#include <string>
#include <vector>

#include "datastruct/Flow.h"
#include "event/Mutex.h"

class CFileFlow : public CFlow
{
public:
	// Opens (creating when missing) both files. With reuse the stored flow is loaded, and a
	// last record cut short by a crash is removed (reported once on standard error);
	// without reuse the flow starts empty. Files that cannot be opened or loaded are fatal.
	// Name and prefix are shorter than NAME_LENGTH characters.
	CFileFlow(const char *name, const char *pathPrefix, bool reuse);
	// The name is the id as eight lower-case hexadecimal digits.
	CFileFlow(int flowId, const char *pathPrefix, bool reuse);
	~CFileFlow() override;

	// Any thread.
	int GetCount() override;
	uint16_t GetCommPhaseNo() override { return m_phase; }
	// Any thread. A number outside the flow gives -1; a buffer shorter than the message and
	// a file that cannot be read are fatal.
	int Get(int id, void *buffer, int length) override;
	// Any thread, one writer. The record is on disk (not synced) when the call returns; a
	// file that cannot be written is fatal.
	int Append(void *data, int length) override;
	// Cuts both files behind message count - 1; a count at or above the current one (or a
	// negative one) changes nothing and gives true.
	bool Truncate(int count) override;
	// Moves to another phase, empty. When the old phase is a trading day (2000-01-01 or
	// later) its files are archived first; when they cannot be archived the process stops
	// with a run-time error and the files stay as they were.
	void SetCommPhaseNo(uint16_t phase) override;
	// Follows the count; read it on the writer's thread only.
	const int *GetCountPtr() override { return &m_count; }

	long long GetContentSize() const { return m_nContentSize; }

	void OpenFile(const char *name, const char *pathPrefix, bool reuse);
	// Makes both files agree with the count and the phase; false when they cannot be cut
	// or the phase cannot be written.
	bool InitFile();
	// Moves the two files into prefix + YYYYMMDD + "/" (or, when that folder cannot be
	// made, to the names prefix + YYYYMMDD + "_" + name) and opens fresh, empty ones. An
	// existing archive is never replaced; files that cannot be moved stop the process with
	// a run-time error, and are left in place.
	void Flow_Backup();
	void CloseFile();

	static const int BLOCK_SIZE = 100;
	static const int NAME_LENGTH = 128;

private:
	// Offset of message id, found from the last read message or from its checkpoint; false
	// when a record in between cannot be read.
	bool Locate(int id, long long &offset);
	bool ReadLength(long long offset, uint32_t &length);
	// Walks the records behind the last checkpoint of a reused flow, cutting a torn tail.
	void LoadTail();
	bool WriteIdEntry(long long checkpoint);
	bool WritePhase();
	bool MoveInto(const std::string &target, const std::string &idFile,
		const std::string &contentFile);

	FILE *m_idFile;
	FILE *m_contentFile;
	// Entry k: the offset of message 100k.
	std::vector<long long> m_checkpoints;
	int m_count;
	long long m_nContentSize;
	int m_lastReadId;
	long long m_nextReadOffset;
	uint16_t m_phase;
	// Guards the files, the count, the checkpoints and the read position between Get,
	// Append and GetCount.
	CSpinMutex m_lock;
	char m_name[NAME_LENGTH];
	char m_pathPrefix[NAME_LENGTH];
	std::string m_idFileName;
	std::string m_contentFileName;
};

#endif
