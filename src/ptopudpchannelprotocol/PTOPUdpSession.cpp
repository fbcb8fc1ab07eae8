#include "ptopudpchannelprotocol/PTOPUdpSession.h"

#include <fcntl.h>
#include <stdio.h>
#include <time.h>
#include <unistd.h>

#include <string>

#include "channelprotocol/Protocol.h"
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
	m_nSessionID = (static_cast<unsigned int>(time(nullptr)) << 16) + counter;
	m_pChannelProtocol = new CPTOPUdpChannelProtocol(reactor, channel, size);
	m_pChannelProtocol->RegisterErrorHandler(this);
}

CPTOPUdpSession::~CPTOPUdpSession()
{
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
	m_pChannelProtocol->GetIds(readId, writeId);
	if (m_bSuspendRead)
		*readId = 0;
}

int CPTOPUdpSession::HandleEvent(int eventId, unsigned int, void *)
{
	switch (eventId) {
	case EVENT_READ_FAILED:
	case EVENT_WRITE_FAILED:
		Disconnect(eventId);
		break;
	case EVENT_SESSION_DELETE:
		delete this;
		break;
	default:
		break;
	}
	return 0;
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
	std::string file = std::string(path != nullptr ? path : "") + (name != nullptr ? name : "") + ".slog";
	int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	FILE *log = fdopen(fd, "ab");
	if (log == nullptr) {
		close(fd);
		return false;
	}
	CloseChannelLogFile();
	m_pChannel->SetLogFile(log);
	return true;
}

void CPTOPUdpSession::CloseChannelLogFile()
{
	FILE *log = m_pChannel->GetLogFile();
	if (log == nullptr)
		return;
	m_pChannel->SetLogFile(nullptr);
	fclose(log);
}
