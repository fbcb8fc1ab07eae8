/*
 * Rebuilds the TCP front and its UDP side on a fresh port, up to 100 times, until the UDP side
 * opens.
 */
#include "support/FrontWithUdpSide.h"

namespace
{

const int PORT_ATTEMPTS = 100;

} // namespace

CFrontWithUdpSide::CFrontWithUdpSide()
{
	for (int i = 0; i < PORT_ATTEMPTS && !IsOpen(); i++) {
		m_udp.reset();
		m_tcp.reset(new CFakeFront);
		m_udp.reset(new CFakeUdpFront(m_tcp->GetPort()));
	}
}
