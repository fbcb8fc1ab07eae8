// The session kept with a front: channel protocol, XMP, compression and FTDC layers on one
// channel, publishing outgoing flows whenever the connection has nothing left to write and
// handing incoming packages to subscribers or to one package handler.
// Reactor thread only, except SendRequestPackage (any thread). Every send down the layers,
// from any thread, holds the session's send lock, so frames never interleave or share a
// half-written package. Owns its layers and the channel; not the handler, subscribers or
// flows. Deleted by its own posted event after a disconnect, like every session.
#ifndef ORVEX_FTDCPROTOCOL_FTDCSESSION_H
#define ORVEX_FTDCPROTOCOL_FTDCSESSION_H

#include <memory>

#include "channelprotocol/Protocol.h"
#include "xmpprotocol/XMPSession.h"

class CCompressProtocol;
class CFTDCPackage;
class CFTDCProtocol;
class CFTDCSessionCallback;
class CFTDCSubscriber;
class CReadOnlyFlow;

class CFTDCSession : public CProtocolCallback, public CXMPSession
{
public:
	CFTDCSession(CReactor *reactor, CChannel *channel);
	~CFTDCSession() override;

	// The FTDC layer's packages outside subscribed series; none once disconnected.
	int HandlePackage(CPackage *package, CProtocol *from) override;
	// 0x2101 goes to the session callback as a warning; 0x2001-0x2003 and 0xA001 end
	// the session with that reason.
	int HandleEvent(int eventId, unsigned int param, void *data) override;
	// The publish pump: when the write cache is empty, every published series sends its
	// next packages (at most 40 each).
	void GetIds(int *readId, int *writeId) override;
	// Reason 0 publishes what the flows hold and writes it out before closing.
	void Disconnect(int reason) override;

	void RegisterPackageHandler(CFTDCSessionCallback *handler) { m_pPackageHandler = handler; }
	void RegisterSubscriber(CFTDCSubscriber *subscriber);
	void UnRegisterSubscriber(CFTDCSubscriber *subscriber);
	void Publish(CReadOnlyFlow *flow, unsigned short series, int start);
	void UnPublish(unsigned short series);

	// Any thread. Sends the package outside any series, with the numbers it was prepared
	// with. 0, or -1 when the headers do not fit in front of its body (155 bytes of room
	// always do). A write failure shows later, as 0x1002.
	int SendRequestPackage(CFTDCPackage *package);

	// Frames of the FTDC layer go out in that encoding when it is shorter. Before sending.
	void SetCompressMethod(unsigned char method);
	void SetCommPhaseNo(unsigned short phase);
	void SetVersion(unsigned char version) { m_chVersion = version; }
	unsigned char GetVersion() const { return m_chVersion; }
	// A package with room for every layer's header; the caller owns it.
	CFTDCPackage *CreatePackage();

	CFTDCProtocol *GetFTDCProtocol() const { return m_pFTDCProtocol.get(); }
	CCompressProtocol *GetCompressProtocol() const { return m_pCompressProtocol.get(); }

private:
	// Lower layer first: members go in reverse order, each layer before the one below it.
	std::unique_ptr<CCompressProtocol> m_pCompressProtocol;
	std::unique_ptr<CFTDCProtocol> m_pFTDCProtocol;
	CFTDCSessionCallback *m_pPackageHandler;
	unsigned char m_chVersion;
};

#endif
