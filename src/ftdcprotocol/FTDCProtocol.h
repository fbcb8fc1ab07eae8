// The top layer of a front connection: FTDC packages organised by sequence series. Each
// subscribed incoming series goes, strictly in order, to its subscriber; each published
// outgoing series is read from a flow and numbered from 1. Everything else goes to the
// package callback (the session). Reactor thread only, except Send, which program threads
// use under the session's send lock. Owns its end points, not subscribers or flows.
#ifndef ORVEX_FTDCPROTOCOL_FTDCPROTOCOL_H
#define ORVEX_FTDCPROTOCOL_FTDCPROTOCOL_H

#include "channelprotocol/Protocol.h"
#include "datastruct/HashMap.h"

class CFTDCPubEndPoint;
class CFTDCSubEndPoint;
class CFTDCSubscriber;
class CReadOnlyFlow;

// A received package whose length does not match its header.
const int EVENT_BAD_FTDC_PACKAGE = 0xA001;

class CFTDCProtocol : public CProtocol
{
public:
	explicit CFTDCProtocol(CReactor *reactor);
	~CFTDCProtocol() override;

	int Pop(CPackage *package) override;
	// Sends 0xA001 to the error handler, synchronously.
	int OnRecvErrorPackage(CPackage *lowerPackage) override;

	// A second subscriber of a series already subscribed is ignored.
	void RegisterSubscriber(CFTDCSubscriber *subscriber);
	// Removes the end point of the subscriber's series, whoever it serves.
	void UnRegisterSubscriber(CFTDCSubscriber *subscriber);
	// Publishes the flow as the series from message start; a series already published
	// keeps its flow and only moves to start.
	void Publish(CReadOnlyFlow *flow, unsigned short series, int start);
	void UnPublish(unsigned short series);
	// Every publisher sends up to 40 packages. Call under the session's send lock.
	void PublishSend();
	void SetCommPhaseNo(unsigned short phase);
	// Deletes every end point; subscribers and flows are left alone.
	void Clear();

	CFTDCSubEndPoint *GetSubEndPoint(unsigned short series);
	CFTDCPubEndPoint *GetPubEndPoint(unsigned short series);

private:
	CHashMap<unsigned short, CFTDCSubEndPoint *, HashInt> m_subEndPoints;
	CHashMap<unsigned short, CFTDCPubEndPoint *, HashInt> m_pubEndPoints;
};

#endif
