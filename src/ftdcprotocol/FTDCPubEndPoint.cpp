#include "ftdcprotocol/FTDCPubEndPoint.h"

#include "channelprotocol/Protocol.h"
#include "datastruct/CachedFlow.h"
#include "datastruct/ReadOnlyFlow.h"
#include "event/Reactor.h"

// A flow message is a whole package: the header as well as a body of the largest size a
// request package allows.
static const int PUBLISH_WINDOW = FTDC_PACKAGE_MAX_SIZE + FTDC_HEADER_LENGTH;

CFTDCPubEndPoint::CFTDCPubEndPoint(CReadOnlyFlow *flow, unsigned short series, int start,
				   CProtocol *protocol)
	: m_nSequenceSeries(series), m_pFlow(flow), m_pProtocol(protocol)
{
	m_package.ConstructAllocate(PUBLISH_WINDOW, FTDC_PUBLISH_RESERVE);
	m_reader.AttachFlow(flow, start);
	// The session reads the flow only when its loop passes, so an append by another thread
	// must wake the loop; only in-memory flows are appended to while they are published.
	CCachedFlow *cached = dynamic_cast<CCachedFlow *>(flow);
	CReactor *reactor = protocol->GetReactor();
	if (cached != nullptr && reactor != nullptr)
		cached->WakeOnAppend(reactor->GetWakeUp());
}

CFTDCPubEndPoint::~CFTDCPubEndPoint()
{
	m_reader.DetachFlow();
}

void CFTDCPubEndPoint::MoveTo(int id)
{
	// Not AttachFlow: that would take the flow's current phase and hide a change since.
	m_reader.SetNextId(id);
}

CFTDCPackage *CFTDCPubEndPoint::GetNextDataPackage()
{
	for (;;) {
		m_package.AllocateMax();
		int length = m_reader.GetNext(m_package.Address(), m_package.Length());
		if (length < 0)
			return nullptr;
		m_package.Truncate(length);
		// A message that is not a whole package is passed over rather than sent as one.
		if (m_package.ValidPackage() >= 0)
			break;
	}
	m_package.m_FTDCHeader.SequenceNumber = static_cast<uint32_t>(m_reader.GetNextId());
	m_package.m_FTDCHeader.SequenceSeries = m_nSequenceSeries;
	return &m_package;
}

int CFTDCPubEndPoint::PublishSend()
{
	int sent = 0;
	while (sent < FTDC_PUBLISH_BATCH) {
		CFTDCPackage *package = GetNextDataPackage();
		if (package == nullptr)
			break;
		// The reader has moved on already: a message whose send failed is not sent again.
		if (m_pProtocol->Send(package, nullptr) != 0)
			break;
		sent++;
	}
	// The batch is full and the flow may hold more: the next pass must not sleep.
	if (sent == FTDC_PUBLISH_BATCH && m_pProtocol->GetReactor() != nullptr)
		m_pProtocol->GetReactor()->WakeUp();
	return sent;
}
