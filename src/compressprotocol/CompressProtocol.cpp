/*
 * Picks each outgoing frame's encoding from a per-layer table and undoes zero-run encoding on
 * arrival. Push fills the send package's header, then hands either the frame itself or m_sendWork
 * down. Pop decodes into m_recvWork, and the base class routes the result by the copied upper id.
 */
#include "compressprotocol/CompressProtocol.h"

#include "compressprotocol/CompressUtil.h"

CCompressProtocol::CCompressProtocol(CReactor *reactor)
	: CProtocol(reactor, 2, new CCompressPackage(), new CCompressPackage())
{
	m_recvWork.ConstructAllocate(CRP_WORK_AREA, CRP_WORK_RESERVE);
	m_sendWork.ConstructAllocate(CRP_WORK_AREA, CRP_WORK_RESERVE);
}

CCompressProtocol::~CCompressProtocol()
{
	m_recvWork.BufRelease();
	m_sendWork.BufRelease();
}

void CCompressProtocol::SetCompressMethod(unsigned char protocolId, unsigned char method)
{
	TCRPCompressMethod entry;
	entry.chMethod = method;
	entry.chProtocolID = protocolId;
	m_methods.push_back(entry);
}

unsigned char CCompressProtocol::GetCompressMethod(unsigned char protocolId) const
{
	// Linear scan, so the first entry for an id wins and an id with no entry goes plain.
	for (const TCRPCompressMethod &entry : m_methods) {
		if (entry.chProtocolID == protocolId)
			return entry.chMethod;
	}
	return CRP_METHOD_PLAIN;
}

int CCompressProtocol::Push(CPackage *package, CProtocol *upper)
{
	CCompressPackage *header = static_cast<CCompressPackage *>(m_pSendPackage);
	unsigned char id = static_cast<unsigned char>(upper != nullptr ? upper->GetActiveID() : 0);
	unsigned char method = GetCompressMethod(id);
	header->m_chUpperID = id;
	header->m_chMethod = method;
	// Only the zero-run code is known; any other table value sends plain. A frame whose
	// worst-case code could overflow the work area is sent plain as well.
	if (method != CRP_METHOD_ZERORUN || package->Length() * 2 > CRP_WORK_AREA) {
		header->m_chMethod = CRP_METHOD_PLAIN;
		return CProtocol::Push(package, upper);
	}
	// Reopened to its full area first, since the last Truncate left it at the previous frame's
	// length.
	m_sendWork.AllocateMax();
	unsigned long encoded = CRP_WORK_AREA;
	CompressUtil::Zerocompress(reinterpret_cast<const unsigned char *>(package->Address()),
				   static_cast<unsigned long>(package->Length()),
				   reinterpret_cast<unsigned char *>(m_sendWork.Address()), encoded);
	// Only a strictly shorter result is sent: 100 bytes that encode to 100 go out plain.
	if (static_cast<unsigned long>(package->Length()) > encoded) {
		m_sendWork.Truncate(static_cast<int>(encoded));
		return CProtocol::Push(&m_sendWork, upper);
	}
	header->m_chMethod = CRP_METHOD_PLAIN;
	return CProtocol::Push(package, upper);
}

int CCompressProtocol::Pop(CPackage *package)
{
	CCompressPackage *frame = static_cast<CCompressPackage *>(package);
	// Plain frames, and frames with any unknown method, are passed up unchanged.
	if (frame->m_chMethod != CRP_METHOD_ZERORUN)
		return CProtocol::Pop(frame);
	m_recvWork.AllocateMax();
	unsigned long decoded = CRP_WORK_AREA;
	// The codec stays inside the frame: a lone trailing escape ends the decoding, and the
	// layer above then finds the length wrong.
	CompressUtil::Zerodecompress(reinterpret_cast<const unsigned char *>(frame->Address()),
				     static_cast<unsigned long>(frame->Length()),
				     reinterpret_cast<unsigned char *>(m_recvWork.Address()), decoded);
	m_recvWork.Truncate(static_cast<int>(decoded));
	// The upper id and method are copied so that routing sees the frame's own values on the
	// decoded package.
	m_recvWork.m_chUpperID = frame->m_chUpperID;
	m_recvWork.m_chMethod = frame->m_chMethod;
	return CProtocol::Pop(&m_recvWork);
}
