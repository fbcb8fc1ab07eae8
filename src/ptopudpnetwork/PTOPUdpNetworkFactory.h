// Serves the network name "udpp" in the factory chain; registered while the library loads.
#ifndef ORVEX_PTOPUDPNETWORK_PTOPUDPNETWORKFACTORY_H
#define ORVEX_PTOPUDPNETWORK_PTOPUDPNETWORKFACTORY_H

#include "network/NetworkFactory.h"

extern const char *PTOPUDP_NETWORK_NAME;

class CPTOPUdpNetworkFactory : public CNetworkFactory
{
public:
	CPTOPUdpNetworkFactory();
	~CPTOPUdpNetworkFactory() override;

	using CNetworkFactory::CreateClient;
	CClientBase *CreateClient(CServiceName *name) override;
	bool CarriesClient(CServiceName *name) override;
	bool CarriesDatagrams(CServiceName *name) override;
	CServerBase *CreateServer(CServiceName *name) override;

	static CPTOPUdpNetworkFactory m_instance;
};

#endif
