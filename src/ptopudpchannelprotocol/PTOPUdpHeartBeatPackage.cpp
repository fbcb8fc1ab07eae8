/*
 * Frames the two-byte heartbeat and lets every received window pass whole: sending adds nothing,
 * the whole length counts as valid, and each received package goes to the layer with id 1.
 */
#include "ptopudpchannelprotocol/PTOPUdpHeartBeatPackage.h"

CPTOPUdpHeartBeatPackage::CPTOPUdpHeartBeatPackage()
{
}

CPTOPUdpHeartBeatPackage::~CPTOPUdpHeartBeatPackage()
{
}

int CPTOPUdpHeartBeatPackage::GetActiveID()
{
	return 1;
}

int CPTOPUdpHeartBeatPackage::ValidPackage()
{
	return Length();
}

int CPTOPUdpHeartBeatPackage::MakePackage()
{
	return 0;
}

int CPTOPUdpHeartBeatPackage::MakePTOPUdpHeartBeatPackage()
{
	if (m_buffer == nullptr || m_buffer->Length() < PTOPUDP_HEARTBEAT_LENGTH)
		return -1;
	m_head = m_buffer->Data();
	m_head[0] = 0x60;
	m_head[1] = 0x7E;
	// Ending the window right after the two bytes makes Length() report 2, which is exactly what
	// IsHeartBeat tests at the receiver.
	m_tail = m_head + PTOPUDP_HEARTBEAT_LENGTH;
	return PTOPUDP_HEARTBEAT_LENGTH;
}
