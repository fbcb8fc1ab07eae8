/*
 * Fills the receive window from a channel. A stream keeps its unread bytes at the buffer's start
 * and reads behind them; a datagram starts over at the start.
 */
#include "channelprotocol/ChannelPackage.h"

#include <string.h>

#include "network/Channel.h"

CChannelPackage::CChannelPackage(int size)
{
	ConstructAllocate(size, 0);
}

CChannelPackage::~CChannelPackage()
{
}

int CChannelPackage::ReadFromChannel(CChannel *channel)
{
	char *start = m_buffer->Data();
	int capacity = m_buffer->Length();
	if (channel->GetChannelType() == CHANNEL_TYPE_STREAM) {
		// The incomplete frame moves to the front so that a whole one always fits behind.
		int unread = Length();
		if (unread > 0 && m_head != start)
			memmove(start, m_head, unread);
		m_head = start;
		m_tail = start + unread;
	} else {
		m_head = m_tail = start;
	}
	// The room offered runs from the tail to the buffer's end; for example, a capacity of 4096
	// with 100 unread bytes offers 3996.
	int n = channel->Read(static_cast<int>(start + capacity - m_tail), m_tail);
	if (n > 0)
		m_tail += n;
	return n;
}

bool CChannelPackage::IsFull() const
{
	return m_tail == m_buffer->Data() + m_buffer->Length();
}
