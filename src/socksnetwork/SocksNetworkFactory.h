// Serves every network name that begins with "socks" in the factory chain; registered while
// the library loads and only read afterwards, from any thread.
#ifndef ORVEX_SOCKSNETWORK_SOCKSNETWORKFACTORY_H
#define ORVEX_SOCKSNETWORK_SOCKSNETWORKFACTORY_H

#include "network/NetworkFactory.h"

extern const char *SOCKS_NETWORK_NAME;

class CSocksNetworkFactory : public CNetworkFactory
{
public:
	CSocksNetworkFactory();
	~CSocksNetworkFactory() override;

	using CNetworkFactory::CreateClient;
	CClientBase *CreateClient(CServiceName *name) override;
	bool CarriesClient(CServiceName *name) override;
	// There is no listening through a proxy: a "socks" server location is a fatal fault.
	CServerBase *CreateServer(CServiceName *name) override;

	static CSocksNetworkFactory m_instance;
};

#endif
