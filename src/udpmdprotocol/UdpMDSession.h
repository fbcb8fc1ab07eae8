// A UDP market-data session: the heartbeat session with the record layer on top, handing
// every record (two-byte datagrams excepted) to the registered handler. Reactor thread
// only; owns the record layer. Deleted by its own Disconnect.
#ifndef ORVEX_UDPMDPROTOCOL_UDPMDSESSION_H
#define ORVEX_UDPMDPROTOCOL_UDPMDSESSION_H

#include <memory>

#include "channelprotocol/Protocol.h"
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatSession.h"

class CUdpMDPackage;
class CUdpMDProtocol;
class CUdpMDSessionCallback;

class CUdpMDSession : public CProtocolCallback, public CPTOPUdpHeartBeatSession
{
public:
	CUdpMDSession(CReactor *reactor, CChannel *channel);
	~CUdpMDSession() override;

	// A record from the record layer goes to the handler; its answer is returned.
	int HandlePackage(CPackage *package, CProtocol *from) override;
	// 0x3001 to 0x3003 and 0xF001 never end the session.
	int HandleEvent(int eventId, unsigned int param, void *data) override;

	// Replaces any earlier handler; null drops the records.
	void RegisterPackageHandler(CUdpMDSessionCallback *handler) { m_pHandler = handler; }
	// Sends the record down as one datagram; the layers' result.
	int SendRequestPackage(CUdpMDPackage *package);
	void EnableHeartbeat(bool on);

	CUdpMDProtocol *GetMDProtocol() const { return m_pMDProtocol.get(); }

private:
	std::unique_ptr<CUdpMDProtocol> m_pMDProtocol;
	CUdpMDSessionCallback *m_pHandler;
};

#endif
