// Serves the network name "tcp" in the factory chain; registered while the library loads.
#ifndef ORVEX_TCPNETWORK_TCPNETWORKFACTORY_H
#define ORVEX_TCPNETWORK_TCPNETWORKFACTORY_H

#include "network/NetworkFactory.h"

extern const char *TCP_NETWORK_NAME;

class CTcpNetworkFactory : public CNetworkFactory
{
public:
	CTcpNetworkFactory();
	~CTcpNetworkFactory() override;

	using CNetworkFactory::CreateClient;
	CClientBase *CreateClient(CServiceName *name) override;
	bool CarriesClient(CServiceName *name) override;
	CServerBase *CreateServer(CServiceName *name) override;

	static CTcpNetworkFactory m_instance;
};

#endif
