/*
 * Adds heartbeat and timeout handling to the XMP layer. Every received frame refreshes the receive
 * time, and every send refreshes the send time under the send lock. A one-second timer reports a
 * read timeout, sends a heartbeat when nothing has gone out for the send interval, and warns of
 * long silences. Peers exchange write-timeout control frames: receiving one sets the send
 * interval, and setting a heartbeat timeout asks the peer for about a third of it.
 */
#include "xmpprotocol/XMPProtocol.h"

#include "event/Mutex.h"
#include "event/Reactor.h"
#include "xmpprotocol/XMPPackage.h"

// Room in front of each package for the header plus the whole extension area, so MakePackage's
// pushes fit.
static const int XMP_HEADER_ROOM = XMP_HEADER_LENGTH + XMP_EXTENSION_AREA;
static const int HEARTBEAT_TIMER = 1;
static const int HEARTBEAT_TICK_MS = 1000;

CXMPProtocol::CXMPProtocol(CReactor *reactor)
	: CProtocol(reactor, XMP_HEADER_ROOM, new CXMPPackage(), new CXMPPackage()),
	  m_bHeartbeatEnabled(false), m_nSendInterval(15), m_nReadTimeout(30),
	  m_nWarningThreshold(20), m_nHeartbeatMode(0), m_nReadTimeOutSeconds(0),
	  m_nWriteTimeOutSeconds(0), m_pSendLock(nullptr)
{
	// All times are whole seconds of the reactor's clock, kept unsigned so that differences stay
	// right when the counter wraps.
	unsigned int now = Now();
	m_nLastSendTime = now;
	m_nLastRecvTime = now;
	m_nWarningTime = now;
	// m_bHeartbeatEnabled starts false, so this call really sets the timer.
	EnableHeartbeat(true);
}

CXMPProtocol::~CXMPProtocol()
{
}

unsigned int CXMPProtocol::Now()
{
	return static_cast<unsigned int>(m_pReactor->GetClockSeconds());
}

void CXMPProtocol::EnableHeartbeat(bool on)
{
	if (on == m_bHeartbeatEnabled)
		return;
	if (on)
		SetTimer(HEARTBEAT_TIMER, HEARTBEAT_TICK_MS);
	else
		KillTimer(HEARTBEAT_TIMER);
	m_bHeartbeatEnabled = on;
}

int CXMPProtocol::Pop(CPackage *package)
{
	unsigned int now = Now();
	m_nLastRecvTime = now;
	m_nWarningTime = now;
	CXMPPackage *frame = static_cast<CXMPPackage *>(package);
	// A type-0 frame carrying the write-timeout tag is consumed here and never passed up.
	if (frame->GetType() == 0 && frame->GetExtTag() == XMP_TAG_WRITE_TIMEOUT) {
		SetWriteTimeout(frame);
		return 0;
	}
	return CProtocol::Pop(package);
}

int CXMPProtocol::OnRecvErrorPackage(CPackage *)
{
	ReportError(EVENT_BAD_XMP_FRAME);
	return 0;
}

int CXMPProtocol::Push(CPackage *package, CProtocol *upper)
{
	// Setting the send package's type and sending happen under one lock, so a control frame sent
	// at the same time cannot come between them.
	CLockGuard guard(m_pSendLock);
	static_cast<CXMPPackage *>(m_pSendPackage)
		->SetType(static_cast<uint8_t>(upper != nullptr ? upper->GetActiveID() : 0));
	m_nLastSendTime = Now();
	return CProtocol::Push(package, upper);
}

void CXMPProtocol::OnTimer(int timerId)
{
	if (timerId != HEARTBEAT_TIMER)
		return;
	unsigned int now = Now();
	// With timeout 30, a last receive at 100 trips at second 131.
	if (now - m_nLastRecvTime > m_nReadTimeout) {
		ReportError(EVENT_READ_TIMEOUT);
		return;
	}
	if (now - m_nLastSendTime.load() >= m_nSendInterval.load()) {
		if (SendHeartbeat() < 0) {
			ReportError(EVENT_HEARTBEAT_FAILED);
			return;
		}
	}
	// The warning time is reset at each warning, so with threshold 20 the warnings come about
	// every 21 seconds until data arrives.
	if (now - m_nWarningTime > m_nWarningThreshold) {
		unsigned int silent = now - m_nWarningTime;
		m_nWarningTime = now;
		ReportError(EVENT_SILENCE_WARNING, silent);
	}
}

int CXMPProtocol::SendControl(unsigned char tag, unsigned char length, const char *data)
{
	// A control frame has an empty body. The reserved header room lets MakePackage push the
	// extension and header, and the frame is released after sending.
	CXMPPackage *package = new CXMPPackage();
	package->ConstructAllocate(0, m_nHeaderRoom);
	package->SetExtHeader(tag, length, data);
	int result;
	{
		CLockGuard guard(m_pSendLock);
		m_nLastSendTime = Now();
		result = Send(package, nullptr);
	}
	package->Release();
	return result;
}

int CXMPProtocol::SendHeartbeat()
{
	return SendControl(XMP_TAG_HEARTBEAT, 0, nullptr);
}

int CXMPProtocol::SendWriteTimeout(unsigned int seconds)
{
	char data[4];
	data[0] = static_cast<char>(seconds >> 24);
	data[1] = static_cast<char>(seconds >> 16);
	data[2] = static_cast<char>(seconds >> 8);
	data[3] = static_cast<char>(seconds);
	return SendControl(XMP_TAG_WRITE_TIMEOUT, 4, data);
}

int CXMPProtocol::SetHeartbeatTimeout(unsigned int timeout)
{
	if (timeout == m_nReadTimeout)
		return 0;
	// The read timeout is at least 4. The peer is asked to send every (timeout - 1) / 3 seconds,
	// so 30 gives 9 and about three heartbeats fit in one read timeout.
	m_nReadTimeout = timeout < 4 ? 4 : timeout;
	m_nWarningThreshold = timeout / 2;
	return SendWriteTimeout((m_nReadTimeout - 1) / 3);
}

void CXMPProtocol::SetWriteTimeout(CXMPPackage *frame)
{
	// Four data bytes that really came with this frame, or the frame is ignored.
	if (frame->GetExtDataLength() != 4 || frame->GetExtensionLength() < 6)
		return;
	const uint8_t *d = frame->GetExtData();
	unsigned int value = (static_cast<unsigned int>(d[0]) << 24) | (d[1] << 16) | (d[2] << 8) | d[3];
	m_nSendInterval = value;
	// When bit 0 of the mode is set, the read timeout follows the peer: interval 9 gives 3 * 9 + 4
	// = 31.
	if ((m_nHeartbeatMode & 1) != 0)
		SetHeartbeatTimeout(3 * value + 4);
}
