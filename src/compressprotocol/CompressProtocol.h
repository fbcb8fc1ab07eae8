// The compression layer between XMP (below, id 2) and FTDC (above, id 1): each XMP body is
// one frame of an upper layer behind a 2-byte header naming that layer and its encoding.
// Frames are decoded on the reactor thread (Pop); Push also runs on program threads, always
// under the session's send lock. Owns its packages; the layers around it are not owned.
#ifndef ORVEX_COMPRESSPROTOCOL_COMPRESSPROTOCOL_H
#define ORVEX_COMPRESSPROTOCOL_COMPRESSPROTOCOL_H

#include <vector>

#include "channelprotocol/Protocol.h"
#include "compressprotocol/CompressPackage.h"

// One entry of the method table: frames of the upper layer with this id go out encoded so.
struct TCRPCompressMethod
{
	unsigned char chMethod;
	unsigned char chProtocolID;
};

// Body of the work packages: the largest frame that is ever decoded or encoded.
const int CRP_WORK_AREA = 8192;
// Room in front of the work packages for the headers below this layer.
const int CRP_WORK_RESERVE = 256;

class CCompressProtocol : public CProtocol
{
public:
	explicit CCompressProtocol(CReactor *reactor);
	~CCompressProtocol() override;

	// Reactor thread. Decodes zero-run frames, then routes by the frame's upper id.
	int Pop(CPackage *package) override;
	// Any thread, under the session's send lock. Encodes only when that is strictly
	// shorter; otherwise the frame goes out plain, uncopied.
	int Push(CPackage *package, CProtocol *upper) override;

	// Appends to the table; the first entry of an id wins. Before sending starts.
	void SetCompressMethod(unsigned char protocolId, unsigned char method);
	unsigned char GetCompressMethod(unsigned char protocolId) const;

private:
	std::vector<TCRPCompressMethod> m_methods;
	// Decoded frames live here during their delivery (reactor thread only) ...
	CCompressPackage m_recvWork;
	// ... and encoded frames while they go down (under the send lock). Two packages, so a
	// program thread's send never writes over a frame the reactor thread is delivering.
	CCompressPackage m_sendWork;
};

#endif
