// The reactor of every loop the libraries start. Each pass waits for the registered
// handlers' descriptors (with poll, so descriptor numbers have no upper limit) and a wake-up
// descriptor that posting, sending and WakeUp write to, until the next timer is due (at
// most 1 s; without a timer until a descriptor is ready), then calls the ready handlers in
// registration order. Start with Create, end with Stop and Join, then delete.
#ifndef ORVEX_EVENT_SELECTREACTOR_H
#define ORVEX_EVENT_SELECTREACTOR_H

#include <poll.h>

#include <vector>

#include "event/Reactor.h"

class CSelectReactor : public CReactor
{
public:
	CSelectReactor();
	~CSelectReactor() override;

	void DispatchIOs() override;

private:
	void PrepareIds();
	void DispatchIO();
	void MarkReady();
	bool IsReady(int fd, unsigned char bit) const;

	// The longest wait for a timer not yet due (1 s); events, wake-ups and descriptors end
	// it earlier.
	int m_nMaxWaitMs;
	// Rebuilt each pass; kept between passes so that a pass allocates nothing.
	std::vector<struct pollfd> m_pollFds;
	// Per descriptor number: watched and ready bits of the current pass.
	std::vector<unsigned char> m_fdState;
};

#endif
