#include "ptopudpnetwork/PTOPUdpNetworkFactory.h"

#include <string.h>

#include "network/ServiceName.h"
#include "ptopudpnetwork/PTOPUdpClient.h"
#include "ptopudpnetwork/PTOPUdpServer.h"

const char *PTOPUDP_NETWORK_NAME = "udpp";

CPTOPUdpNetworkFactory CPTOPUdpNetworkFactory::m_instance;

CPTOPUdpNetworkFactory::CPTOPUdpNetworkFactory()
{
	RegisterFactory();
}

CPTOPUdpNetworkFactory::~CPTOPUdpNetworkFactory()
{
}

CClientBase *CPTOPUdpNetworkFactory::CreateClient(CServiceName *name)
{
	if (strcmp(name->GetNetworkName(), PTOPUDP_NETWORK_NAME) == 0)
		return new CPTOPUdpClient();
	return CNetworkFactory::CreateClient(name);
}

CServerBase *CPTOPUdpNetworkFactory::CreateServer(CServiceName *name)
{
	if (strcmp(name->GetNetworkName(), PTOPUDP_NETWORK_NAME) == 0)
		return new CPTOPUdpServer(name);
	return CNetworkFactory::CreateServer(name);
}
