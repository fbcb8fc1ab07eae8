/*
 * RegisterFactory puts a factory at the head of the chain, GetInstance returns the head, and each
 * base operation forwards to m_pNext. g_NetworkFactory, installed by GetInstance while the chain
 * is empty, is the tail; having no next, it reports the location and returns null or false. The
 * CreateChannel variants build a client, connect and delete the client, so only the channel leaves
 * the call.
 */
#include "network/NetworkFactory.h"

#include <unistd.h>

#include "network/ClientBase.h"
#include "network/ReportLine.h"
#include "network/ServiceName.h"

CNetworkFactory *CNetworkFactory::m_pInstance = nullptr;
CNetworkFactory g_NetworkFactory;

CNetworkFactory::CNetworkFactory() : m_pNext(nullptr)
{
}

CNetworkFactory::~CNetworkFactory()
{
}

CNetworkFactory *CNetworkFactory::GetInstance()
{
	if (m_pInstance == nullptr)
		m_pInstance = &g_NetworkFactory;
	return m_pInstance;
}

void CNetworkFactory::RegisterFactory()
{
	// Example: A registers, then B. GetInstance returns B, B forwards to A, and A forwards to
	// g_NetworkFactory, which ends the chain.
	m_pNext = GetInstance();
	m_pInstance = this;
}

// The end of the chain: a location that parsed but names no transport we carry (for
// instance "udp" fronts from a name-server reply) is reported and dropped. A location
// that did not parse has printed its own line already.
static void ReportUnknown(CServiceName *name)
{
	// Null and parsed locations are reported here; a location that failed to parse has printed its
	// own line and is not reported twice.
	if (name == nullptr || name->IsValid())
		PRINT_RUNTIME_REPORT("Unknown channel in CServiceName", __LINE__);
}

CServerBase *CNetworkFactory::CreateServer(CServiceName *name)
{
	if (m_pNext != nullptr)
		return m_pNext->CreateServer(name);
	ReportUnknown(name);
	return nullptr;
}

CClientBase *CNetworkFactory::CreateClient(CServiceName *name)
{
	if (m_pNext != nullptr)
		return m_pNext->CreateClient(name);
	ReportUnknown(name);
	return nullptr;
}

CClientBase *CNetworkFactory::CreateClient(CServiceName *name, CServiceName *name2)
{
	if (m_pNext != nullptr)
		return m_pNext->CreateClient(name, name2);
	ReportUnknown(name);
	return nullptr;
}

bool CNetworkFactory::CarriesClient(CServiceName *name)
{
	return m_pNext != nullptr && m_pNext->CarriesClient(name);
}

bool CNetworkFactory::CarriesDatagrams(CServiceName *name)
{
	return m_pNext != nullptr && m_pNext->CarriesDatagrams(name);
}

CChannel *CNetworkFactory::CreateChannel(CServiceName *name)
{
	CClientBase *client = CreateClient(name);
	if (client == nullptr)
		return nullptr;
	CChannel *channel = client->Connect(name);
	delete client;
	return channel;
}

CChannel *CNetworkFactory::CreateChannel(CServiceName *name, int fd)
{
	CClientBase *client = CreateClient(name);
	// Without a client the descriptor is closed here, so the caller never owns it after the call.
	if (client == nullptr) {
		if (fd >= 0)
			close(fd);
		return nullptr;
	}
	CChannel *channel = client->Connect(name, fd);
	delete client;
	return channel;
}

CChannel *CNetworkFactory::CreateChannel(CServiceName *name, CServiceName *name2)
{
	CClientBase *client = CreateClient(name, name2);
	if (client == nullptr)
		return nullptr;
	CChannel *channel = client->Connect(name, name2);
	// When the two-location connect fails, the same client retries with the first location alone.
	if (channel == nullptr)
		channel = client->Connect(name);
	delete client;
	return channel;
}
