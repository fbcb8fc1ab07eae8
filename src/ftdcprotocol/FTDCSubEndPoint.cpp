#include "ftdcprotocol/FTDCSubEndPoint.h"

#include "ftdcprotocol/FTDCPackage.h"
#include "ftdcprotocol/FTDCSubscriber.h"

int CFTDCSubEndPoint::HandlePackage(CFTDCPackage *package)
{
	uint32_t expected = static_cast<uint32_t>(m_pSubscriber->GetReceivedCount()) + 1;
	// The subscriber may end the session, which deletes this end point: nothing of it is
	// touched after the call.
	if (package->m_FTDCHeader.SequenceNumber == expected)
		m_pSubscriber->HandleMessage(package);
	return 0;
}
