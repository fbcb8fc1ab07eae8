/*
 * Stacks compression over the XMP session's protocol and the FTDC layer over compression, and
 * registers the session as the FTDC layer's error and upper handler. Received packages reach
 * HandlePackage and go on to the package handler. Layer events either warn the callback or end the
 * session. Publishing is pumped from GetIds: when nothing is waiting to be written, every
 * published series sends a batch under the send lock.
 */
#include "ftdcprotocol/FTDCSession.h"

#include "channelprotocol/ChannelProtocol.h"
#include "channelprotocol/SessionCallback.h"
#include "compressprotocol/CompressProtocol.h"
#include "event/Mutex.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "ftdcprotocol/FTDCProtocol.h"
#include "ftdcprotocol/FTDCSessionCallback.h"
#include "xmpprotocol/XMPProtocol.h"

// The ids under which each layer is attached to the one below; SetCompressMethod uses the FTDC id
// as well.
static const unsigned int COMPRESS_ID_ON_XMP = 2;
static const unsigned int FTDC_ID_ON_COMPRESS = 1;

CFTDCSession::CFTDCSession(CReactor *reactor, CChannel *channel)
	: CXMPSession(reactor, channel), m_pCompressProtocol(new CCompressProtocol(reactor)),
	  m_pFTDCProtocol(new CFTDCProtocol(reactor)), m_pPackageHandler(nullptr), m_chVersion(0)
{
	// Compression is attached to XMP before the FTDC layer is attached to compression, so the
	// stack is complete from the bottom up.
	m_pCompressProtocol->AttachLower(m_pXMPProtocol, COMPRESS_ID_ON_XMP);
	m_pFTDCProtocol->AttachLower(m_pCompressProtocol.get(), FTDC_ID_ON_COMPRESS);
	m_pFTDCProtocol->RegisterErrorHandler(this);
	m_pFTDCProtocol->RegisterUpperHandler(this);
}

CFTDCSession::~CFTDCSession() = default;

int CFTDCSession::HandlePackage(CPackage *package, CProtocol *from)
{
	// Frames read together with the one that ended the session are not delivered.
	if (from != m_pFTDCProtocol.get() || m_pPackageHandler == nullptr || IsDisconnected())
		return 0;
	// Only packages from the FTDC layer pass the check above, so the downcast holds.
	return m_pPackageHandler->HandlePackage(static_cast<CFTDCPackage *>(package), this);
}

int CFTDCSession::HandleEvent(int eventId, unsigned int param, void *data)
{
	switch (eventId) {
	case EVENT_SILENCE_WARNING:
		if (m_pCallback != nullptr)
			m_pCallback->OnSessionWarning(this, eventId, static_cast<int>(param));
		return 0;
	// Each of these ends the session, with the event id as the reason.
	case EVENT_READ_TIMEOUT:
	case EVENT_HEARTBEAT_FAILED:
	case EVENT_BAD_XMP_FRAME:
	case EVENT_BAD_FTDC_PACKAGE:
		Disconnect(eventId);
		return 0;
	default:
		return CSession::HandleEvent(eventId, param, data);
	}
}

void CFTDCSession::GetIds(int *readId, int *writeId)
{
	CSession::GetIds(readId, writeId);
	// A non-zero write id or a closed session means no publishing this time.
	if (*writeId != 0 || IsDisconnected())
		return;
	{
		CLockGuard guard(*GetSendLock());
		CChannelProtocol::CBatch batch(GetProtocol());
		m_pFTDCProtocol->PublishSend();
	}
	// Asked again so that the ids reflect what the batch has just queued.
	CSession::GetIds(readId, writeId);
}

void CFTDCSession::Disconnect(int reason)
{
	if (IsDisconnected())
		return;
	// Only a reason of 0 gets a last publishing round; an error reason ends the session without
	// one.
	if (reason == 0) {
		CLockGuard guard(*GetSendLock());
		m_pFTDCProtocol->PublishSend();
	}
	// End points go before the base disconnect, so no publisher outlives the session's end.
	m_pFTDCProtocol->Clear();
	CSession::Disconnect(reason);
}

void CFTDCSession::RegisterSubscriber(CFTDCSubscriber *subscriber)
{
	m_pFTDCProtocol->RegisterSubscriber(subscriber);
}

void CFTDCSession::UnRegisterSubscriber(CFTDCSubscriber *subscriber)
{
	m_pFTDCProtocol->UnRegisterSubscriber(subscriber);
}

void CFTDCSession::Publish(CReadOnlyFlow *flow, unsigned short series, int start)
{
	m_pFTDCProtocol->Publish(flow, series, start);
}

void CFTDCSession::UnPublish(unsigned short series)
{
	m_pFTDCProtocol->UnPublish(series);
}

int CFTDCSession::SendRequestPackage(CFTDCPackage *package)
{
	CLockGuard guard(*GetSendLock());
	// Every negative result of Send becomes -1; any other result counts as success.
	return m_pFTDCProtocol->Send(package, nullptr) < 0 ? -1 : 0;
}

void CFTDCSession::SetCompressMethod(unsigned char method)
{
	m_pCompressProtocol->SetCompressMethod(static_cast<unsigned char>(FTDC_ID_ON_COMPRESS), method);
}

void CFTDCSession::SetCommPhaseNo(unsigned short phase)
{
	m_pFTDCProtocol->SetCommPhaseNo(phase);
}

CFTDCPackage *CFTDCSession::CreatePackage()
{
	// The reserve equals the FTDC layer's header room, so the lower layers can put their headers
	// in front.
	return CFTDCPackage::CreatePackage(m_pFTDCProtocol->GetHeaderRoom());
}
