/*
 * Routes every name whose network part begins with "socks" to a new SOCKS client and hands all
 * other names to the base factory's handling. The static instance registers itself while it is
 * constructed.
 */
#include "socksnetwork/SocksNetworkFactory.h"

#include <string.h>

#include "network/ServiceName.h"
#include "socksnetwork/SocksClient.h"
#include "utility/Errors.h"

const char *SOCKS_NETWORK_NAME = "socks";

CSocksNetworkFactory CSocksNetworkFactory::m_instance;

static bool IsSocks(CServiceName *name)
{
	// Five bytes is the length of "socks", so "socks4", "socks5" and any longer name with that
	// prefix match too.
	return strncmp(name->GetNetworkName(), SOCKS_NETWORK_NAME, 5) == 0;
}

CSocksNetworkFactory::CSocksNetworkFactory()
{
	RegisterFactory();
}

CSocksNetworkFactory::~CSocksNetworkFactory()
{
}

CClientBase *CSocksNetworkFactory::CreateClient(CServiceName *name)
{
	if (IsSocks(name))
		return new CSocksClient();
	return CNetworkFactory::CreateClient(name);
}

bool CSocksNetworkFactory::CarriesClient(CServiceName *name)
{
	return IsSocks(name) || CNetworkFactory::CarriesClient(name);
}

CServerBase *CSocksNetworkFactory::CreateServer(CServiceName *name)
{
	if (IsSocks(name))
		REPORT_RUNTIME_ERROR("Can not create socks server!", __LINE__);
	return CNetworkFactory::CreateServer(name);
}
