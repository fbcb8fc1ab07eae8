/*
 * Wraps the transport's socket calls with the connected flag and a binary traffic log. Every read,
 * write, failure and disconnect becomes one record: a 16-byte big-endian header (channel id,
 * seconds, microseconds, record type, data length, zero) followed by the data. Each record is
 * written under the log lock and flushed at once.
 */
#include "network/Channel.h"

#include <string.h>
#include <sys/time.h>

// Record types, written into the header's type field.
enum
{
	LOG_REMOTE_NAME = 0,
	LOG_READ = 1,
	LOG_WRITE = 2,
	LOG_READ_FAILED = 3,
	LOG_WRITE_FAILED = 4,
	LOG_DISCONNECT = 5,
	LOG_READ_NOT_CONNECTED = 6,
	LOG_WRITE_NOT_CONNECTED = 7,
};

CChannel::CChannel(TChannelType type, int id)
	: m_type(type), m_id(id), m_connected(true), m_logFile(nullptr)
{
}

CChannel::~CChannel()
{
}

const char *CChannel::GetRemoteName()
{
	return "";
}

const char *CChannel::GetRemoteCommonName()
{
	return nullptr;
}

int CChannel::GetSelectId()
{
	return m_id;
}

int CChannel::Read(int size, char *buffer)
{
	// After a disconnect no transport read is attempted, and the refusal itself is logged.
	if (!m_connected.load()) {
		WriteLog(LOG_READ_NOT_CONNECTED, 0, nullptr);
		return -1;
	}
	int n = ReadImp(size, buffer);
	if (n < 0)
		WriteLog(LOG_READ_FAILED, 0, nullptr);
	else
		WriteLog(LOG_READ, static_cast<uint16_t>(n), buffer);
	return n;
}

int CChannel::Write(int length, char *data)
{
	if (!m_connected.load()) {
		WriteLog(LOG_WRITE_NOT_CONNECTED, 0, nullptr);
		return -1;
	}
	int n = WriteImp(length, data);
	if (n < 0)
		WriteLog(LOG_WRITE_FAILED, 0, nullptr);
	else
		WriteLog(LOG_WRITE, static_cast<uint16_t>(n), data);
	return n;
}

bool CChannel::Disconnect()
{
	// The flag drops before the descriptor is closed, so that nobody starts a write on a
	// number the system may already have handed to a new socket.
	bool expected = true;
	// Only the caller that flips the flag from true to false closes; a concurrent or later call
	// returns false at once.
	if (!m_connected.compare_exchange_strong(expected, false))
		return false;
	bool still = DisconnectImp();
	// The flag then takes whatever DisconnectImp reports, so a transport that says it is still
	// connected leaves the channel connected.
	m_connected.store(still);
	WriteLog(LOG_DISCONNECT, 0, nullptr);
	return still;
}

bool CChannel::Available()
{
	if (!m_connected.load())
		return false;
	return AvailableImp();
}

bool CChannel::CheckConnection()
{
	if (!m_connected.load())
		return false;
	bool still = CheckConnectionImp();
	// A transport that reports the connection lost clears the flag, after which Read, Write and
	// Available refuse.
	if (!still)
		m_connected.store(false);
	return still;
}

void CChannel::SetLogFile(FILE *file)
{
	{
		CLockGuard guard(m_logLock);
		m_logFile = file;
	}
	// A null file only detaches the log under the lock. A new file starts with a record naming the
	// remote peer, whose length counts the terminating NUL.
	if (file == nullptr)
		return;
	const char *name = GetRemoteName();
	if (name == nullptr)
		name = "";
	WriteLog(LOG_REMOTE_NAME, static_cast<uint16_t>(strlen(name) + 1), name);
}

static void PutU32(unsigned char *p, uint32_t v)
{
	p[0] = static_cast<unsigned char>(v >> 24);
	p[1] = static_cast<unsigned char>(v >> 16);
	p[2] = static_cast<unsigned char>(v >> 8);
	p[3] = static_cast<unsigned char>(v);
}

static void PutU16(unsigned char *p, uint16_t v)
{
	p[0] = static_cast<unsigned char>(v >> 8);
	p[1] = static_cast<unsigned char>(v);
}

void CChannel::WriteLog(uint16_t type, uint16_t length, const char *data)
{
	CLockGuard guard(m_logLock);
	// Without a log file the call only takes and releases the lock.
	if (m_logFile != nullptr) {
		struct timeval now;
		gettimeofday(&now, nullptr);
		unsigned char header[16];
		PutU32(header, static_cast<uint32_t>(m_id));
		PutU32(header + 4, static_cast<uint32_t>(now.tv_sec));
		PutU16(header + 8, static_cast<uint16_t>(now.tv_usec));
		PutU16(header + 10, type);
		PutU16(header + 12, length);
		PutU16(header + 14, 0);
		fwrite(header, 1, sizeof(header), m_logFile);
		if (length != 0 && data != nullptr)
			fwrite(data, 1, length, m_logFile);
		fflush(m_logFile);
	}
}
