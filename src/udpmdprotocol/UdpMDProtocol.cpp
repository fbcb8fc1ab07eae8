#include "udpmdprotocol/UdpMDProtocol.h"

#include "udpmdprotocol/UdpMDPackage.h"

CUdpMDProtocol::CUdpMDProtocol(CReactor *reactor)
	: CProtocol(reactor, 0, new CUdpMDPackage(), new CUdpMDPackage())
{
}

CUdpMDProtocol::~CUdpMDProtocol()
{
}

int CUdpMDProtocol::Pop(CPackage *package)
{
	if (m_pCallback == nullptr)
		return CProtocol::Pop(package);
	// A negative answer would leave the datagram unconsumed below: it is never passed on.
	m_pCallback->HandlePackage(package, this);
	return 0;
}

int CUdpMDProtocol::OnRecvErrorPackage(CPackage *)
{
	ReportError(EVENT_UDPMD_BAD_PACKAGE);
	return 0;
}
