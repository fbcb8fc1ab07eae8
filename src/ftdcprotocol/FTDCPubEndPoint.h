// The FTDC layer's end of one outgoing series: reads whole packages (header and body) from
// a flow and sends them numbered 1, 2, 3... in the series; the flow wakes the protocol's
// loop after each append. Reactor thread only (under the session's send lock while it
// sends); owned by the FTDC layer. Neither the flow nor the protocol is owned.
#ifndef ORVEX_FTDCPROTOCOL_FTDCPUBENDPOINT_H
#define ORVEX_FTDCPROTOCOL_FTDCPUBENDPOINT_H

#include "datastruct/FlowReader.h"
#include "ftdcprotocol/FTDCPackage.h"

class CProtocol;
class CReadOnlyFlow;

// Most packages one series sends per publish pass.
const int FTDC_PUBLISH_BATCH = 40;
// Room in front of a published package for the headers of every layer.
const int FTDC_PUBLISH_RESERVE = 1000;

class CFTDCPubEndPoint
{
public:
	CFTDCPubEndPoint(CReadOnlyFlow *flow, unsigned short series, int start, CProtocol *protocol);
	virtual ~CFTDCPubEndPoint();
	CFTDCPubEndPoint(const CFTDCPubEndPoint &) = delete;
	CFTDCPubEndPoint &operator=(const CFTDCPubEndPoint &) = delete;

	// The next message read is id; the remembered phase stays.
	void MoveTo(int id);
	// The next message as a package numbered for the series, or null when there is none.
	CFTDCPackage *GetNextDataPackage();
	// Sends up to 40 messages; stops at the first failed send. The number sent.
	int PublishSend();

	unsigned short GetSequenceSeries() const { return m_nSequenceSeries; }
	CReadOnlyFlow *GetFlow() const { return m_pFlow; }
	int GetNextId() const { return m_reader.GetNextId(); }

private:
	unsigned short m_nSequenceSeries;
	CReadOnlyFlow *m_pFlow;
	CProtocol *m_pProtocol;
	CFTDCPackage m_package;
	CFlowReader m_reader;
};

#endif
