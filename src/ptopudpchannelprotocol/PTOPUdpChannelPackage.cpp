/*
 * Holds one datagram per read, and each read starts its window again at the buffer's start.
 */
#include "ptopudpchannelprotocol/PTOPUdpChannelPackage.h"

#include "network/Channel.h"

CPTOPUdpChannelPackage::CPTOPUdpChannelPackage(int size)
{
	ConstructAllocate(size, 0);
}

CPTOPUdpChannelPackage::~CPTOPUdpChannelPackage()
{
}

int CPTOPUdpChannelPackage::GetActiveID()
{
	return 0;
}

int CPTOPUdpChannelPackage::ValidPackage()
{
	return Length();
}

int CPTOPUdpChannelPackage::ReadFromChannel(CChannel *channel)
{
	m_head = m_tail = m_buffer->Data();
	int n = channel->Read(m_buffer->Length(), m_head);
	// When the read returns 0 or fails, the window stays empty.
	if (n > 0)
		m_tail += n;
	return n;
}
