#include "event/SelectReactor.h"

#include "event/EventHandler.h"
#include "utility/TestHooks.h"

static const unsigned char READY_READ = 1;
static const unsigned char READY_WRITE = 2;

CSelectReactor::CSelectReactor() : m_nMaxWaitMs(g_nReactorMaxWaitMs) {}

CSelectReactor::~CSelectReactor() {}

void CSelectReactor::DispatchIOs()
{
	HandleOtherTask();
	PrepareIds();
	// Work asked for before the waiting flag was up (an event, a flow appended to) has not
	// written the wake-up descriptor, so do not sleep on it.
	int timeout = BeginWait() ? 0 : GetWaitMs(m_nMaxWaitMs);
	int count = poll(m_pollFds.data(), m_pollFds.size(), timeout);
	EndWait();
	RefreshClock();
	// A failed wait (a signal, a closed descriptor) dispatches nothing in this pass.
	if (count > 0) {
		MarkReady();
		DispatchIO();
	}
}

void CSelectReactor::PrepareIds()
{
	for (const struct pollfd &entry : m_pollFds)
		m_fdState[entry.fd] = 0;
	m_pollFds.clear();
	PurgeHandlers();
	for (CEventHandler *handler : m_handlers) {
		if (handler == nullptr)
			continue;
		int readId = 0;
		int writeId = 0;
		handler->GetIds(&readId, &writeId);
		if (readId > 0)
			m_pollFds.push_back({readId, POLLIN, 0});
		if (writeId > 0)
			m_pollFds.push_back({writeId, POLLOUT, 0});
		int high = readId > writeId ? readId : writeId;
		if (high >= static_cast<int>(m_fdState.size()))
			m_fdState.resize(static_cast<size_t>(high) + 1, 0);
	}
	int wakeFd = GetWakeUpFd();
	if (wakeFd >= 0) {
		m_pollFds.push_back({wakeFd, POLLIN, 0});
		if (wakeFd >= static_cast<int>(m_fdState.size()))
			m_fdState.resize(static_cast<size_t>(wakeFd) + 1, 0);
	}
}

// Turns poll's answers into per-descriptor ready bits, as select's returned sets would
// be. Hang-up and error count as ready so that the handler's read or write finds them.
void CSelectReactor::MarkReady()
{
	int wakeFd = GetWakeUpFd();
	for (const struct pollfd &entry : m_pollFds) {
		if (entry.revents == 0)
			continue;
		if (entry.fd == wakeFd) {
			DrainWakeUp();
			continue;
		}
		if ((entry.events & POLLIN) && (entry.revents & (POLLIN | POLLHUP | POLLERR)))
			m_fdState[entry.fd] |= READY_READ;
		if ((entry.events & POLLOUT) && (entry.revents & (POLLOUT | POLLHUP | POLLERR)))
			m_fdState[entry.fd] |= READY_WRITE;
	}
}

bool CSelectReactor::IsReady(int fd, unsigned char bit) const
{
	return fd < static_cast<int>(m_fdState.size()) && (m_fdState[fd] & bit) != 0;
}

void CSelectReactor::DispatchIO()
{
	bool anyReady = false;
	for (const struct pollfd &entry : m_pollFds) {
		if (entry.fd != GetWakeUpFd() && m_fdState[entry.fd] != 0) {
			anyReady = true;
			break;
		}
	}
	// Only the wake-up descriptor fired: the pass counts as one without ready descriptors.
	if (!anyReady)
		return;
	// Entries appended during the walk are visited in it; removed ones are only nulled.
	for (auto it = m_handlers.begin(); it != m_handlers.end(); ++it) {
		CEventHandler *handler = *it;
		if (handler == nullptr)
			continue;
		int readId = 0;
		int writeId = 0;
		handler->GetIds(&readId, &writeId);
		if (readId < 0 || (readId > 0 && IsReady(readId, READY_READ)))
			handler->HandleInput();
		if (*it == nullptr)
			continue;
		if (writeId < 0 || (writeId > 0 && IsReady(writeId, READY_WRITE)))
			handler->HandleOutput();
	}
}
