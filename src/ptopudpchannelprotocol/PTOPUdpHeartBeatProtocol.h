// The middle layer of the datagram stack. Upward it takes every two-byte datagram as a
// heartbeat and passes the rest unchanged to the layer attached with id 1; downward it
// passes packages unchanged and, while enabled, sends a heartbeat when nothing went either
// way for more than 4 seconds, looking every 5. Reactor thread only.
#ifndef ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPHEARTBEATPROTOCOL_H
#define ORVEX_PTOPUDPCHANNELPROTOCOL_PTOPUDPHEARTBEATPROTOCOL_H

#include "channelprotocol/Protocol.h"

// Events to the error handler (the session), which ignores all three.
const int EVENT_UDP_HEARTBEAT = 0x3001;
const int EVENT_UDP_HEARTBEAT_SEND_FAILED = 0x3002;
const int EVENT_UDP_BAD_PACKAGE = 0x3003;

const int PTOPUDP_HEARTBEAT_TIMER = 1025;
const int PTOPUDP_HEARTBEAT_CHECK_MS = 5000;
const int PTOPUDP_HEARTBEAT_IDLE_SECONDS = 4;

class CPTOPUdpHeartBeatProtocol : public CProtocol
{
public:
	explicit CPTOPUdpHeartBeatProtocol(CReactor *reactor);
	~CPTOPUdpHeartBeatProtocol() override;

	int Pop(CPackage *package) override;
	int OnRecvErrorPackage(CPackage *lowerPackage) override;
	int Push(CPackage *package, CProtocol *upper) override;
	void OnTimer(int timerId) override;

	void EnableHeartbeat(bool on);
	bool IsHeartbeatEnabled() const { return m_bEnabled; }
	// Sends one heartbeat datagram; the result of Send (negative: 0x3002 was raised).
	int SendHeartBeat();

private:
	int Now();

	int m_nLastActivity; // reactor clock seconds of the last send or receive
	bool m_bEnabled;
};

#endif
