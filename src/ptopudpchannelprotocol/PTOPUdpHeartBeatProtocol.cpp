/*
 * Tracks the reactor-clock second of the last send or receive and, from a periodic timer, sends a
 * heartbeat after a quiet spell. Received heartbeats skip the normal upward pass and go straight
 * to the callback. The timer runs only between EnableHeartbeat(true) and EnableHeartbeat(false).
 */
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatProtocol.h"

#include "event/Reactor.h"
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatPackage.h"

static const int HEADER_ROOM = 1024;

CPTOPUdpHeartBeatProtocol::CPTOPUdpHeartBeatProtocol(CReactor *reactor)
	: CProtocol(reactor, HEADER_ROOM, new CPTOPUdpHeartBeatPackage(), new CPTOPUdpHeartBeatPackage()),
	  m_nLastActivity(0), m_bEnabled(false)
{
	m_nLastActivity = Now();
}

CPTOPUdpHeartBeatProtocol::~CPTOPUdpHeartBeatProtocol()
{
}

int CPTOPUdpHeartBeatProtocol::Now()
{
	return m_pReactor->GetClockSeconds();
}

void CPTOPUdpHeartBeatProtocol::EnableHeartbeat(bool on)
{
	// Repeated calls with the same value do nothing, so the timer is never set twice and never
	// killed when it is not set.
	if (on == m_bEnabled)
		return;
	if (on)
		SetTimer(PTOPUDP_HEARTBEAT_TIMER, PTOPUDP_HEARTBEAT_CHECK_MS);
	else
		KillTimer(PTOPUDP_HEARTBEAT_TIMER);
	m_bEnabled = on;
}

void CPTOPUdpHeartBeatProtocol::OnTimer(int timerId)
{
	if (timerId != PTOPUDP_HEARTBEAT_TIMER)
		return;
	// Worked example: with the last activity at 101, the check at 105 gives 4, which is not over
	// 4, so nothing is sent; the check at 110 gives 9 and sends.
	unsigned int idle = static_cast<unsigned int>(Now() - m_nLastActivity);
	if (idle > PTOPUDP_HEARTBEAT_IDLE_SECONDS)
		SendHeartBeat();
}

int CPTOPUdpHeartBeatProtocol::SendHeartBeat()
{
	CPTOPUdpHeartBeatPackage heartbeat;
	heartbeat.ConstructAllocate(HEADER_ROOM, 0);
	heartbeat.MakePTOPUdpHeartBeatPackage();
	// Stamped before sending, so the next checks measure from this heartbeat even when Send fails.
	m_nLastActivity = Now();
	int result = Send(&heartbeat, this);
	if (result < 0)
		ReportError(EVENT_UDP_HEARTBEAT_SEND_FAILED);
	return result;
}

int CPTOPUdpHeartBeatProtocol::Push(CPackage *package, CProtocol *upper)
{
	m_nLastActivity = Now();
	return CProtocol::Push(package, upper);
}

int CPTOPUdpHeartBeatProtocol::Pop(CPackage *package)
{
	m_nLastActivity = Now();
	if (CPTOPUdpHeartBeatPackage::IsHeartBeat(package)) {
		if (m_pCallback != nullptr)
			return m_pCallback->HandlePackage(package, this);
		return 0;
	}
	return CProtocol::Pop(package);
}

int CPTOPUdpHeartBeatProtocol::OnRecvErrorPackage(CPackage *)
{
	ReportError(EVENT_UDP_BAD_PACKAGE);
	return 0;
}
