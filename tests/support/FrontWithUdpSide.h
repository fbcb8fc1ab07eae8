// A fake TCP front and its UDP side on the same port number, as a front serving UDP market
// data has them. The kernel hands out a free TCP port with no regard to UDP sockets, so
// another process may hold that number for UDP: then both are made again on another port.
// Built and used on the test's thread; it owns both fronts.
#ifndef ORVEX_TESTS_SUPPORT_FRONTWITHUDPSIDE_H
#define ORVEX_TESTS_SUPPORT_FRONTWITHUDPSIDE_H

#include <memory>

#include "support/FakeFront.h"
#include "support/FakeUdpFront.h"

class CFrontWithUdpSide
{
public:
	CFrontWithUdpSide();

	// False when no port was free for both: the UDP side is then closed.
	bool IsOpen() const { return m_udp != nullptr && m_udp->IsOpen(); }
	CFakeFront &Tcp() { return *m_tcp; }
	CFakeUdpFront &Udp() { return *m_udp; }

private:
	std::unique_ptr<CFakeFront> m_tcp;
	std::unique_ptr<CFakeUdpFront> m_udp;
};

#endif
