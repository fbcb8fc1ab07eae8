/*
 * Moves datagrams between the channel and the layer above, one package for each read and one write
 * for each send.
 */
#include "ptopudpchannelprotocol/PTOPUdpChannelProtocol.h"

#include "network/Channel.h"

CPTOPUdpChannelProtocol::CPTOPUdpChannelProtocol(CReactor *reactor, CChannel *channel, int size)
	: CProtocol(reactor, 0, nullptr, nullptr), m_pChannel(channel), m_package(size)
{
}

CPTOPUdpChannelProtocol::~CPTOPUdpChannelProtocol()
{
}

int CPTOPUdpChannelProtocol::Push(CPackage *package, CProtocol *)
{
	int length = package->Length();
	// A short write counts as a failure, the same as an error.
	return m_pChannel->Write(length, package->Address()) == length ? 0 : -1;
}

int CPTOPUdpChannelProtocol::HandleInput()
{
	int n = m_package.ReadFromChannel(m_pChannel);
	// Returns right after the report without touching any member.
	if (n < 0) {
		ReportError(EVENT_READ_FAILED);
		return -1;
	}
	if (n == 0)
		return 0;
	return Pop(&m_package);
}

int CPTOPUdpChannelProtocol::Flush()
{
	// Nothing is cached, so a flush only checks the channel.
	m_pChannel->CheckConnection();
	return 0;
}

int CPTOPUdpChannelProtocol::HandleOutput()
{
	return Flush();
}

void CPTOPUdpChannelProtocol::OnTimer(int)
{
	Flush();
}

// While the channel is unavailable the read id is 0, so no read is selected.
void CPTOPUdpChannelProtocol::GetIds(int *readId, int *writeId)
{
	*readId = m_pChannel->Available() ? m_pChannel->GetSelectId() : 0;
	*writeId = 0;
}
