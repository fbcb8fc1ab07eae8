// One connected socket seen as a byte stream (or, for peer-to-peer UDP, as datagrams).
// The protocol layers read and write through the non-virtual operations, which keep the
// connected flag and the optional traffic log; each transport supplies the socket calls.
// Read/Disconnect run on the session's reactor thread; Write also on program threads,
// serialised by the channel protocol's lock. The owner disconnects, then deletes.
#ifndef ORVEX_NETWORK_CHANNEL_H
#define ORVEX_NETWORK_CHANNEL_H

#include <stdint.h>
#include <stdio.h>

#include <atomic>

#include "event/Mutex.h"

typedef int TChannelType;

const TChannelType CHANNEL_TYPE_STREAM = 0;
const TChannelType CHANNEL_TYPE_PTOPUDP = 2;

class CChannel
{
public:
	CChannel(TChannelType type, int id);
	virtual ~CChannel();
	CChannel(const CChannel &) = delete;
	CChannel &operator=(const CChannel &) = delete;

	virtual const char *GetRemoteName();
	virtual const char *GetRemoteCommonName();
	virtual int GetSelectId();

	// > 0 bytes read, 0 nothing now, -1 peer closed, read failed or not connected.
	int Read(int size, char *buffer);
	// >= 0 bytes accepted, -1 write failed or not connected.
	int Write(int length, char *data);
	// Closes once; false afterwards, and for every later call.
	bool Disconnect();
	bool Available();
	bool CheckConnection();

	// The traffic log records every byte in clear, logins included: off unless a file is
	// given here, and the file is the caller's (never opened or closed by the channel).
	void SetLogFile(FILE *file);
	FILE *GetLogFile() const { return m_logFile; }
	void WriteLog(uint16_t type, uint16_t length, const char *data);

	TChannelType GetChannelType() const { return m_type; }
	int GetId() const { return m_id; }
	bool IsConnected() const { return m_connected.load(); }

protected:
	virtual int ReadImp(int size, char *buffer) = 0;
	virtual int WriteImp(int length, char *data) = 0;
	virtual bool AvailableImp() = 0;
	virtual bool DisconnectImp() = 0;
	virtual bool CheckConnectionImp() = 0;

	TChannelType m_type;
	int m_id;

private:
	// Read by program threads inside Write while the reactor thread may clear it.
	std::atomic<bool> m_connected;
	FILE *m_logFile;
	// Orders whole log records: reads (reactor thread) and writes (program threads).
	CSpinMutex m_logLock;
};

#endif
