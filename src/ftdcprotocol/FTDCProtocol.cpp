/*
 * Routes received FTDC packages by sequence series and keeps subscriber and publisher end points
 * in two hash maps keyed by series. Pop hands a package of a subscribed series to its sub end
 * point and every other package to the base protocol; PublishSend drives each pub end point in
 * turn. The maps own their end points: each removal deletes before erasing, and Clear, which the
 * destructor calls, deletes them all.
 */
#include "ftdcprotocol/FTDCProtocol.h"

#include "ftdcprotocol/FTDCPackage.h"
#include "ftdcprotocol/FTDCPubEndPoint.h"
#include "ftdcprotocol/FTDCSubEndPoint.h"
#include "ftdcprotocol/FTDCSubscriber.h"

CFTDCProtocol::CFTDCProtocol(CReactor *reactor)
	: CProtocol(reactor, FTDC_HEADER_LENGTH, new CFTDCPackage(), new CFTDCPackage())
{
}

CFTDCProtocol::~CFTDCProtocol()
{
	Clear();
}

int CFTDCProtocol::Pop(CPackage *package)
{
	CFTDCPackage *ftdc = static_cast<CFTDCPackage *>(package);
	// The series was read from the wire header when the package was validated.
	CFTDCSubEndPoint **sub = m_subEndPoints.Find(ftdc->m_FTDCHeader.SequenceSeries);
	if (sub != nullptr)
		return (*sub)->HandlePackage(ftdc);
	return CProtocol::Pop(package);
}

int CFTDCProtocol::OnRecvErrorPackage(CPackage *)
{
	ReportError(EVENT_BAD_FTDC_PACKAGE);
	return 0;
}

void CFTDCProtocol::RegisterSubscriber(CFTDCSubscriber *subscriber)
{
	unsigned short series = subscriber->GetSequenceSeries();
	// The first end point of a series stays; a later subscriber gets none.
	if (m_subEndPoints.Find(series) != nullptr)
		return;
	m_subEndPoints.Insert(series, new CFTDCSubEndPoint(subscriber));
}

void CFTDCProtocol::UnRegisterSubscriber(CFTDCSubscriber *subscriber)
{
	unsigned short series = subscriber->GetSequenceSeries();
	CFTDCSubEndPoint **sub = m_subEndPoints.Find(series);
	if (sub == nullptr)
		return;
	// Deleted before Erase, which drops the map's only pointer to it.
	delete *sub;
	m_subEndPoints.Erase(series);
}

void CFTDCProtocol::Publish(CReadOnlyFlow *flow, unsigned short series, int start)
{
	CFTDCPubEndPoint **pub = m_pubEndPoints.Find(series);
	if (pub == nullptr) {
		// Find again to reach the stored slot. A new end point already reads from start, so the
		// MoveTo below only repeats it; an existing one keeps its flow and moves.
		m_pubEndPoints.Insert(series, new CFTDCPubEndPoint(flow, series, start, this));
		pub = m_pubEndPoints.Find(series);
	}
	(*pub)->MoveTo(start);
}

void CFTDCProtocol::UnPublish(unsigned short series)
{
	CFTDCPubEndPoint **pub = m_pubEndPoints.Find(series);
	if (pub == nullptr)
		return;
	delete *pub;
	m_pubEndPoints.Erase(series);
}

void CFTDCProtocol::PublishSend()
{
	for (auto it = m_pubEndPoints.Begin(); !it.IsEnd(); ++it)
		(*it)->PublishSend();
}

void CFTDCProtocol::SetCommPhaseNo(unsigned short phase)
{
	// The phase reaches every subscriber, not only one series.
	for (auto it = m_subEndPoints.Begin(); !it.IsEnd(); ++it)
		(*it)->GetSubscriber()->SetCommPhaseNo(phase);
}

void CFTDCProtocol::Clear()
{
	for (auto it = m_subEndPoints.Begin(); !it.IsEnd(); ++it)
		delete *it;
	m_subEndPoints.Clear();
	for (auto it = m_pubEndPoints.Begin(); !it.IsEnd(); ++it)
		delete *it;
	m_pubEndPoints.Clear();
}

CFTDCSubEndPoint *CFTDCProtocol::GetSubEndPoint(unsigned short series)
{
	CFTDCSubEndPoint **sub = m_subEndPoints.Find(series);
	return sub != nullptr ? *sub : nullptr;
}

CFTDCPubEndPoint *CFTDCProtocol::GetPubEndPoint(unsigned short series)
{
	CFTDCPubEndPoint **pub = m_pubEndPoints.Find(series);
	return pub != nullptr ? *pub : nullptr;
}
