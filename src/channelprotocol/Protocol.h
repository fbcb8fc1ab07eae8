// Base of every protocol layer. A layer cuts what the layer below passes up into its own
// frames and routes each to the upper layer named by the frame's active id; on the way
// down it puts its header in front and hands the frame to every lower layer. Layers run
// on their session's reactor thread; the send path may also be entered from program
// threads under the session's send lock. Lowers and uppers are not owned; the receive and
// send packages are.
#ifndef ORVEX_CHANNELPROTOCOL_PROTOCOL_H
#define ORVEX_CHANNELPROTOCOL_PROTOCOL_H

#include <vector>

#include "event/EventHandler.h"

class CPackage;
class CProtocol;
class CReactor;

// Takes the packages that no upper layer claims. A negative result means "not consumed":
// the frame stays where it is and comes again with the next input.
class CProtocolCallback
{
public:
	virtual int HandlePackage(CPackage *package, CProtocol *from) = 0;

protected:
	~CProtocolCallback() {}
};

// Failure events that layers send to their error handler (the owning session).
const int EVENT_READ_FAILED = 0x1001;
const int EVENT_WRITE_FAILED = 0x1002;
const int EVENT_SESSION_DELETE = 0x1003;
const int EVENT_READ_TIMEOUT = 0x2001;
const int EVENT_HEARTBEAT_FAILED = 0x2002;
const int EVENT_BAD_XMP_FRAME = 0x2003;
const int EVENT_SILENCE_WARNING = 0x2101;

class CProtocol : public CProtocolCallback, public CEventHandler
{
public:
	// Takes over both packages (either may be null).
	CProtocol(CReactor *reactor, int headerSize, CPackage *recvPackage, CPackage *sendPackage);
	// The receive loop over the frames in the lower package's window: the last routing
	// result, or the (< -1) code of a malformed frame. Frames are consumed only when taken.
	int HandlePackage(CPackage *lowerPackage, CProtocol *lower) override;
	~CProtocol() override;

	virtual void AttachLower(CProtocol *lower, unsigned int id);
	virtual void DetachLower(CProtocol *lower);
	virtual int Send(CPackage *package, CProtocol *upper);
	virtual int Pop(CPackage *package);
	virtual int OnRecvErrorPackage(CPackage *lowerPackage);
	virtual int Push(CPackage *package, CProtocol *upper);
	virtual int MakePackage(CPackage *package, CProtocol *upper);

	void AddUpper(CProtocol *upper);
	CProtocol *RemoveUpper(unsigned int id);
	void RegisterUpperHandler(CProtocolCallback *callback) { m_pCallback = callback; }
	void RegisterErrorHandler(CEventHandler *handler) { m_pErrorHandler = handler; }

	unsigned int GetActiveID() const { return m_nActiveID; }
	// Bytes a package sent through this layer needs in front of its body.
	int GetHeaderRoom() const { return m_nHeaderRoom; }

protected:
	// Sends a failure event (EVENT_ above, or a layer's own) to the error handler, if any.
	void ReportError(int eventId, unsigned int param = 0);

	CPackage *m_pRecvPackage;
	CPackage *m_pSendPackage;
	std::vector<CProtocol *> m_lowers;
	CProtocol *m_pUppers;
	CProtocol *m_pNextUpper;
	int m_nHeaderRoom;
	unsigned int m_nActiveID;
	CProtocolCallback *m_pCallback;
	CEventHandler *m_pErrorHandler;
};

#endif
