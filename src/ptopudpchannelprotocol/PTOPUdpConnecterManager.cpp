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

template <class T>
static bool TakePending(std::vector<T *> &pending, T *item)
{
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
		CSpinLockGuard guard(m_pendingLock);
		if (eventId == EVENT_PTOPUDP_ADD_CONNECTER)
			m_pendingConnecters.push_back(static_cast<CPTOPUdpSessionConnecter *>(data));
		else if (eventId == EVENT_PTOPUDP_ADD_LISTENER)
			m_pendingListeners.push_back(static_cast<CPTOPUdpSessionListener *>(data));
	}
	if (PostEvent(nullptr, eventId, 0, data))
		return true;
	CSpinLockGuard guard(m_pendingLock);
	if (eventId == EVENT_PTOPUDP_ADD_CONNECTER)
		TakePending(m_pendingConnecters, static_cast<CPTOPUdpSessionConnecter *>(data));
	else if (eventId == EVENT_PTOPUDP_ADD_LISTENER)
		TakePending(m_pendingListeners, static_cast<CPTOPUdpSessionListener *>(data));
	return false;
}

int CPTOPUdpConnecterManager::HandleEvent(int eventId, unsigned int param, void *data)
{
	switch (eventId) {
	case EVENT_PTOPUDP_ADD_CONNECTER: {
		CPTOPUdpSessionConnecter *connecter = static_cast<CPTOPUdpSessionConnecter *>(data);
		bool taken;
		{
			CSpinLockGuard guard(m_pendingLock);
			taken = TakePending(m_pendingConnecters, connecter);
		}
		if (taken) {
			m_connecters.push_back(connecter);
			connecter->CheckChannel(nullptr);
		}
		break;
	}
	case EVENT_PTOPUDP_ADD_LISTENER: {
		CPTOPUdpSessionListener *listener = static_cast<CPTOPUdpSessionListener *>(data);
		bool taken;
		{
			CSpinLockGuard guard(m_pendingLock);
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
	return CSelectReactor::HandleEvent(eventId, param, data);
}

// Every connecter once, from a random one on, so that no location is always tried first.
void CPTOPUdpConnecterManager::CheckConnecters(CChannel *lost)
{
	size_t n = m_connecters.size();
	if (n == 0)
		return;
	unsigned int seed = static_cast<unsigned int>(time(nullptr));
	size_t start = static_cast<size_t>(rand_r(&seed)) % n;
	for (size_t i = 0; i < n; i++)
		m_connecters[(start + i) % n]->CheckChannel(lost);
}
