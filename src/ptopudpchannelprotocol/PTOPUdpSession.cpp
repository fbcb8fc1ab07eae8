/*
 * Owns one channel and the channel protocol built on it, and passes reactor input and output to
 * that protocol and ids, events and logging to shared session helpers. Disconnect ends the
 * session's life: it closes the channel, tells the callback while the session still exists, and
 * then deletes it.
 */
#include "ptopudpchannelprotocol/PTOPUdpSession.h"

#include <time.h>

#include "channelprotocol/SessionCommon.h"
#include "network/Channel.h"
#include "ptopudpchannelprotocol/PTOPUdpChannelProtocol.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionCallback.h"
#include "utility/Errors.h"

std::atomic<unsigned int> g_dwPTOPUdpSessionIDBase(0);

CPTOPUdpSession::CPTOPUdpSession(CReactor *reactor, CChannel *channel, int size)
	: CEventHandler(reactor), m_pChannel(channel), m_pChannelProtocol(nullptr),
	  m_pCallback(nullptr), m_bSuspendRead(false)
{
	if (channel == nullptr)
		REPORT_DESIGN_ERROR("CXTPControl can't use NULL channel", 12);
	unsigned int counter = ++g_dwPTOPUdpSessionIDBase;
	// Clock seconds go in the high bits and the counter in the low 16: at time 0x10 with counter 3
	// the id is 0x100003.
	m_nSessionID = (static_cast<unsigned int>(time(nullptr)) << 16) + counter;
	m_pChannelProtocol = new CPTOPUdpChannelProtocol(reactor, channel, size);
	m_pChannelProtocol->RegisterErrorHandler(this);
}

CPTOPUdpSession::~CPTOPUdpSession()
{
	// The log is closed while the channel still exists, and the channel is disconnected before it
	// is deleted.
	CloseChannelLogFile();
	delete m_pChannelProtocol;
	m_pChannel->Disconnect();
	delete m_pChannel;
}

int CPTOPUdpSession::HandleInput()
{
	return m_pChannelProtocol->HandleInput();
}

int CPTOPUdpSession::HandleOutput()
{
	return m_pChannelProtocol->HandleOutput();
}

void CPTOPUdpSession::GetIds(int *readId, int *writeId)
{
	CSessionCommon::GetIds(m_pChannelProtocol, m_bSuspendRead, readId, writeId);
}

int CPTOPUdpSession::HandleEvent(int eventId, unsigned int, void *)
{
	return CSessionCommon::HandleEvent(this, eventId);
}

void CPTOPUdpSession::Disconnect(int reason)
{
	m_pChannel->Disconnect();
	OnChannelLost(reason);
	delete this;
}

void CPTOPUdpSession::OnChannelLost(int reason)
{
	if (m_pCallback != nullptr)
		m_pCallback->OnSessionDisconnected(this, reason);
}

bool CPTOPUdpSession::OpenChannelLogFile(const char *path, const char *name)
{
	return CSessionCommon::OpenChannelLogFile(m_pChannel, path, name);
}

void CPTOPUdpSession::CloseChannelLogFile()
{
	CSessionCommon::CloseChannelLogFile(m_pChannel);
}
