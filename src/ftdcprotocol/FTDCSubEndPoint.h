// The FTDC layer's end of one subscribed series: passes on only the package that comes
// next in order. Reactor thread only; owned by the FTDC layer, the subscriber is not.
#ifndef ORVEX_FTDCPROTOCOL_FTDCSUBENDPOINT_H
#define ORVEX_FTDCPROTOCOL_FTDCSUBENDPOINT_H

class CFTDCPackage;
class CFTDCSubscriber;

class CFTDCSubEndPoint
{
public:
	explicit CFTDCSubEndPoint(CFTDCSubscriber *subscriber) : m_pSubscriber(subscriber) {}
	virtual ~CFTDCSubEndPoint() {}
	CFTDCSubEndPoint(const CFTDCSubEndPoint &) = delete;
	CFTDCSubEndPoint &operator=(const CFTDCSubEndPoint &) = delete;

	// Repeats and gaps are dropped. Always 0: the package counts as consumed either way.
	int HandlePackage(CFTDCPackage *package);

	CFTDCSubscriber *GetSubscriber() const { return m_pSubscriber; }

private:
	CFTDCSubscriber *m_pSubscriber;
};

#endif
