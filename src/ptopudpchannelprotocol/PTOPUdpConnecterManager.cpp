/*
 * Runs a select reactor whose events bring it connecters and listeners from other threads. Each
 * posted object stays in a pending list from Post until the loop takes it, so the loop or the
 * destructor, whichever reaches it first, owns it. A check event asks every connecter, starting
 * from a random one, to look at its channel.
 */
#include "ptopudpchannelprotocol/PTOPUdpConnecterManager.h"

#include <stdlib.h>
#include <time.h>

#include <algorithm>

#include "ptopudpchannelprotocol/PTOPUdpSessionConnecter.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionFactory.h"
#include "ptopudpchannelprotocol/PTOPUdpSessionListener.h"

CPTOPUdpConnecterManager::CPTOPUdpConnecterManager(CPTOPUdpSessionFactory *factory) : m_pFactory(factory)
{
}

CPTOPUdpConnecterManager::~CPTOPUdpConnecterManager()
{
	for (CPTOPUdpSessionConnecter *connecter : m_connecters)
		delete connecter;
	for (CPTOPUdpSessionConnecter *connecter : m_pendingConnecters)
		delete connecter;
	for (CPTOPUdpSessionListener *listener : m_listeners)
		delete listener;
	for (CPTOPUdpSessionListener *listener : m_pendingListeners)
		delete listener;
}

static bool IsConnecterEvent(int eventId)
{
	return eventId == EVENT_PTOPUDP_ADD_CONNECTER || eventId == EVENT_PTOPUDP_REPLACE_CONNECTERS;
}

template <class T>
static bool TakePending(std::vector<T *> &pending, T *item)
{
	// Returns true and removes the item only if it was still pending, so each item is taken at
	// most once.
	auto it = std::find(pending.begin(), pending.end(), item);
	if (it == pending.end())
		return false;
	pending.erase(it);
	return true;
}

bool CPTOPUdpConnecterManager::Post(int eventId, void *data)
{
	// Not held across the post, which writes to the reactor's wake-up descriptor.
	{
		CLockGuard guard(m_pendingLock);
		if (IsConnecterEvent(eventId))
			m_pendingConnecters.push_back(static_cast<CPTOPUdpSessionConnecter *>(data));
		else if (eventId == EVENT_PTOPUDP_ADD_LISTENER)
			m_pendingListeners.push_back(static_cast<CPTOPUdpSessionListener *>(data));
	}
	// If the post fails, the item is taken back out of the pending list so it belongs to the
	// caller alone.
	if (PostEvent(nullptr, eventId, 0, data))
		return true;
	CLockGuard guard(m_pendingLock);
	if (IsConnecterEvent(eventId))
		TakePending(m_pendingConnecters, static_cast<CPTOPUdpSessionConnecter *>(data));
	else if (eventId == EVENT_PTOPUDP_ADD_LISTENER)
		TakePending(m_pendingListeners, static_cast<CPTOPUdpSessionListener *>(data));
	return false;
}

int CPTOPUdpConnecterManager::HandleEvent(int eventId, unsigned int param, void *data)
{
	switch (eventId) {
	case EVENT_PTOPUDP_ADD_CONNECTER:
	case EVENT_PTOPUDP_REPLACE_CONNECTERS:
		TakeConnecter(static_cast<CPTOPUdpSessionConnecter *>(data),
		              eventId == EVENT_PTOPUDP_REPLACE_CONNECTERS);
		break;
	case EVENT_PTOPUDP_ADD_LISTENER: {
		CPTOPUdpSessionListener *listener = static_cast<CPTOPUdpSessionListener *>(data);
		bool taken;
		{
			CLockGuard guard(m_pendingLock);
			// A listener that is no longer pending is not registered or kept.
			taken = TakePending(m_pendingListeners, listener);
		}
		if (taken) {
			RegisterIO(listener);
			m_listeners.push_back(listener);
		}
		break;
	}
	case EVENT_PTOPUDP_CHECK_CONNECTERS:
		CheckConnecters(static_cast<CChannel *>(data));
		break;
	default:
		break;
	}
	// After its own handling, every event also goes to the base reactor.
	return CSelectReactor::HandleEvent(eventId, param, data);
}

void CPTOPUdpConnecterManager::TakeConnecter(CPTOPUdpSessionConnecter *connecter, bool replace)
{
	bool taken;
	{
		CLockGuard guard(m_pendingLock);
		taken = TakePending(m_pendingConnecters, connecter);
	}
	if (!taken)
		return;
	// With replace, the old connecters are deleted and the factory is told before the new one is
	// added, which leaves it alone in the list.
	if (replace) {
		// A session made by an old connecter keeps its channel: the channel is the session's.
		for (CPTOPUdpSessionConnecter *old : m_connecters)
			delete old;
		m_connecters.clear();
		m_pFactory->OnConnectersReplaced();
	}
	m_connecters.push_back(connecter);
	// Checked at once rather than at the next check event.
	connecter->CheckChannel(nullptr);
}

// Every connecter once, from a random one on, so that no location is always tried first.
void CPTOPUdpConnecterManager::CheckConnecters(CChannel *lost)
{
	size_t n = m_connecters.size();
	if (n == 0)
		return;
	// The seed is taken from the clock on each call, so checks within the same second start at the
	// same connecter. Example: with n = 3 and start 2, the order is 2, 0, 1.
	unsigned int seed = static_cast<unsigned int>(time(nullptr));
	size_t start = static_cast<size_t>(rand_r(&seed)) % n;
	for (size_t i = 0; i < n; i++)
		m_connecters[(start + i) % n]->CheckChannel(lost);
}
