// The framing layer of a front connection: cuts the stream into XMP frames, routes bodies
// by type, and keeps the line watched: a heartbeat after the send interval of silence on
// the way out, a warning and then a disconnect after silence on the way in. Reactor thread,
// except Push, which program threads also enter (under the session's send lock).
// All intervals use the reactor's monotonic clock.
#ifndef ORVEX_XMPPROTOCOL_XMPPROTOCOL_H
#define ORVEX_XMPPROTOCOL_XMPPROTOCOL_H

#include <atomic>

#include "channelprotocol/Protocol.h"

class CMutex;
class CXMPPackage;

class CXMPProtocol : public CProtocol
{
public:
	explicit CXMPProtocol(CReactor *reactor);
	~CXMPProtocol() override;

	int Pop(CPackage *package) override;
	int OnRecvErrorPackage(CPackage *lowerPackage) override;
	int Push(CPackage *package, CProtocol *upper) override;
	void OnTimer(int timerId) override;

	int SendHeartbeat();
	int SendWriteTimeout(unsigned int seconds);
	// Read time-out max(t, 4), warning after t / 2, and asks the peer for a heartbeat at
	// least every (read time-out - 1) / 3 s. Nothing happens when t is the current value.
	int SetHeartbeatTimeout(unsigned int timeout);
	// A received write time-out (tag 7): the peer's wish for our heartbeat interval.
	void SetWriteTimeout(CXMPPackage *frame);
	void SetHeartbeatMode(unsigned int mode) { m_nHeartbeatMode = mode; }
	void EnableHeartbeat(bool on);
	void SetReadTimeOutSeconds(long seconds) { m_nReadTimeOutSeconds = seconds; }
	void SetWriteTimeOutSeconds(long seconds) { m_nWriteTimeOutSeconds = seconds; }
	// The owning session's send lock; null sends without one.
	void SetSendLock(CMutex *lock) { m_pSendLock = lock; }

	unsigned int GetSendInterval() const { return m_nSendInterval.load(); }
	unsigned int GetReadTimeout() const { return m_nReadTimeout; }
	unsigned int GetWarningThreshold() const { return m_nWarningThreshold; }

private:
	unsigned int Now();
	int SendControl(unsigned char tag, unsigned char length, const char *data);

	// Written by senders on any thread, read by the timer.
	std::atomic<unsigned int> m_nLastSendTime;
	unsigned int m_nLastRecvTime;
	unsigned int m_nWarningTime;
	bool m_bHeartbeatEnabled;
	std::atomic<unsigned int> m_nSendInterval;
	unsigned int m_nReadTimeout;
	unsigned int m_nWarningThreshold;
	unsigned int m_nHeartbeatMode;
	long m_nReadTimeOutSeconds;
	long m_nWriteTimeOutSeconds;
	CMutex *m_pSendLock;
};

#endif
