// What the FTDC layer needs of a receiver of one incoming series: the program implements
// it and registers it with its session. Called on the session's reactor thread only; the
// layer never owns a subscriber.
#ifndef ORVEX_FTDCPROTOCOL_FTDCSUBSCRIBER_H
#define ORVEX_FTDCPROTOCOL_FTDCSUBSCRIBER_H

class CFTDCPackage;

class CFTDCSubscriber
{
public:
	virtual ~CFTDCSubscriber() {}
	// The series' trading-day phase has changed.
	virtual void SetCommPhaseNo(unsigned short phase) = 0;
	// 1 dialog, 2 private, 3 public, 4 query; fixed while registered.
	virtual unsigned short GetSequenceSeries() = 0;
	// Packages accepted so far; only SequenceNumber = this + 1 is delivered next.
	virtual int GetReceivedCount() = 0;
	// The next package of the series, valid only during the call; the result is not used.
	virtual void HandleMessage(CFTDCPackage *package) = 0;
};

#endif
