// One live connection over a stream channel: owns the channel and its channel protocol,
// forwards the reactor's input and output to it, turns layer failures into a disconnect,
// tells its callback once and then deletes itself through a posted event, never inside its
// own call chain. Reactor thread only, except GetSendLock's users (see below).
// Owners construct it on its reactor thread, RegisterIO it, and never delete it.
#ifndef ORVEX_CHANNELPROTOCOL_SESSION_H
#define ORVEX_CHANNELPROTOCOL_SESSION_H

#include <atomic>

#include "event/EventHandler.h"
#include "event/Mutex.h"

class CChannel;
class CChannelProtocol;
class CSessionCallback;

extern std::atomic<unsigned int> g_dwSessionIDBase;

class CSession : public CEventHandler
{
public:
	CSession(CReactor *reactor, CChannel *channel, int recvSize);
	~CSession() override;

	int HandleInput() override;
	int HandleOutput() override;
	int HandleEvent(int eventId, unsigned int param, void *data) override;
	void GetIds(int *readId, int *writeId) override;
	void OnTimer(int timerId) override;

	// Closes the session: reason 0 writes out the cache first. Later calls do nothing, so
	// the callback hears of the end once, with the first reason.
	virtual void Disconnect(int reason);
	virtual void OnChannelLost(int reason);

	unsigned int GetSessionID() const { return m_nSessionID; }
	CChannel *GetChannel() const { return m_pChannel; }
	CChannelProtocol *GetProtocol() const { return m_pChannelProtocol; }
	void RegisterSessionCallback(CSessionCallback *callback) { m_pCallback = callback; }
	void SuspendRead(bool suspend) { m_bSuspendRead = suspend; }
	bool IsChannelWriteBusy();
	bool IsDisconnected() const { return m_bDisconnected; }

	// The traffic log holds every byte in clear, passwords included: created 0600, and
	// only when a program asks for it. False when the file cannot be opened.
	bool OpenChannelLogFile(const char *directory, const char *name);
	void CloseChannelLogFile();

	// Serialises everything that goes down this session's layers (program threads sending
	// directly, the reactor's heartbeats and publishing). Recursive; taken after the API
	// lock and before the channel protocol's lock.
	CMutex *GetSendLock() { return &m_sendLock; }

protected:
	unsigned int m_nSessionID;
	CChannel *m_pChannel;
	CChannelProtocol *m_pChannelProtocol;
	CSessionCallback *m_pCallback;
	bool m_bSuspendRead;
	bool m_bDisconnected;
	CMutex m_sendLock;
};

#endif
