// One datagram channel and its bottom layer, driven by a reactor: reads as the reactor
// reports input, and ends in Disconnect, which tells the callback and deletes the session
// before returning, so neither the caller nor anything above it on the stack may touch
// the session afterwards. Reactor thread only. Owns the channel and the channel protocol.
#ifndef ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSION_H
#define ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPSESSION_H

#include <atomic>

#include "event/EventHandler.h"

class CChannel;
class CPTOPUdpChannelProtocol;
class CPTOPUdpSessionCallback;

// Sessions made so far; part of every session id.
extern std::atomic<unsigned int> g_dwPTOPUdpSessionIDBase;

class CPTOPUdpSession : public CEventHandler
{
public:
	// A null channel is fatal. The channel protocol reads up to size bytes per datagram.
	CPTOPUdpSession(CReactor *reactor, CChannel *channel, int size);
	~CPTOPUdpSession() override;

	int HandleInput() override;
	int HandleOutput() override;
	// 0x1001 and 0x1002 disconnect with the event as reason; 0x1003 deletes the session.
	int HandleEvent(int eventId, unsigned int param, void *data) override;
	void GetIds(int *readId, int *writeId) override;
	// Closes the channel, tells the callback and deletes the session.
	virtual void Disconnect(int reason);
	virtual void OnChannelLost(int reason);

	void SuspendRead(bool suspend) { m_bSuspendRead = suspend; }
	// The traffic log holds every byte in clear: created 0600, only when asked for.
	// False when the file cannot be opened.
	bool OpenChannelLogFile(const char *path, const char *name);
	void CloseChannelLogFile();

	unsigned int GetSessionID() const { return m_nSessionID; }
	CChannel *GetChannel() const { return m_pChannel; }
	CPTOPUdpChannelProtocol *GetChannelProtocol() const { return m_pChannelProtocol; }
	void RegisterSessionCallback(CPTOPUdpSessionCallback *callback) { m_pCallback = callback; }

protected:
	unsigned int m_nSessionID;
	CChannel *m_pChannel;
	CPTOPUdpChannelProtocol *m_pChannelProtocol;
	CPTOPUdpSessionCallback *m_pCallback;
	bool m_bSuspendRead;
};

#endif
