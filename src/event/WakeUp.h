// The wake-up of one event loop: any thread asks for a pass with Wake, and the loop, which
// watches the descriptor, brackets each wait with BeginWait and EndWait. At most one write
// per wait reaches the descriptor. Shared: the dispatcher holds it, and so does every flow
// that one of its sessions publishes, so a flow that outlives the loop wakes nobody rather
// than freed memory.
#ifndef ORVEX_EVENT_WAKEUP_H
#define ORVEX_EVENT_WAKEUP_H

#include <atomic>

class CWakeUp
{
public:
	CWakeUp();
	~CWakeUp();
	CWakeUp(const CWakeUp &) = delete;
	CWakeUp &operator=(const CWakeUp &) = delete;

	// Any thread. The loop's current wait ends, or its next one does not sleep.
	void Wake();

	// Loop thread. Marks the loop as waiting; true when a pass was asked for since the last
	// EndWait, so that the wait must not sleep.
	bool BeginWait();
	// Loop thread, after the wait: what was asked for until now is served by this pass.
	void EndWait();
	// Loop thread, when the descriptor is readable.
	void Drain();
	// -1 when none could be made: the loop then waits with its short bound only.
	int GetFd() const { return m_nFd; }

private:
	int m_nFd;
	std::atomic<bool> m_bWaiting;
	std::atomic<bool> m_bRequested; // a pass was asked for and the loop has not begun it
};

#endif
