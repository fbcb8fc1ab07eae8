// A flow that keeps no messages, only their count and the phase, both in a six-byte file
// (big-endian u16 phase, then s32 count) so that a resumed flow survives a restart. No
// lock: it belongs to the thread that handles its series. It owns its open file.
#ifndef ORVEX_DATASTRUCT_COUNTERFLOW_H
#define ORVEX_DATASTRUCT_COUNTERFLOW_H

#include <stdio.h>

#include "datastruct/Flow.h"

class CCounterFlow : public CFlow
{
public:
	// Opens pathPrefix + name + ".con"; with reuse, a file holding six bytes is taken as it
	// is. A file that can be neither opened nor initialised is a fatal error.
	CCounterFlow(const char *name, const char *pathPrefix, bool reuse);
	// The name is the id as eight lower-case hexadecimal digits.
	CCounterFlow(int flowId, const char *pathPrefix, bool reuse);
	~CCounterFlow() override;

	int GetCount() override { return m_count; }
	uint16_t GetCommPhaseNo() override { return m_phase; }
	// Not available: a counter flow keeps no messages (fatal).
	int Get(int id, void *buffer, int length) override;
	// A different phase restarts the count at 0 and is stored at once.
	void SetCommPhaseNo(uint16_t phase) override;
	// Sets the count to the value (a larger one too); false when it cannot be stored.
	bool Truncate(int count) override;
	// Counts the message. A failed store keeps the count in memory (the message has been
	// handled) and is reported on standard error; the next successful store catches up.
	int Append(void *data, int length) override;
	const int *GetCountPtr() override { return &m_count; }

	bool SetCount(int count);
	void OpenFile(const char *name, const char *pathPrefix, bool reuse);
	// Stores phase and count; false when the write fails.
	bool WriteFile();
	int CloseFile();

private:
	void EncodeHeader(unsigned char header[6]) const;
	// One positioned write of all six bytes; false when it fails.
	bool StoreHeader();

	static const int NAME_LENGTH = 512;

	FILE *m_file;
	int m_count;
	uint16_t m_phase;
	// The six bytes the file is known to hold, to undo a partly written header.
	unsigned char m_stored[6];
	char m_fileName[NAME_LENGTH];
	// Set while the file lags behind the count, so a failure is reported once.
	bool m_writeFailed;
};

#endif
