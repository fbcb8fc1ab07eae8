/*
 * Answers for the network name "udpp" and passes every other name to the base factory, which
 * carries the chain on. The static instance is constructed while the library loads and registers
 * itself then. Each query first tests the name with an exact, case-sensitive comparison.
 */
#include "ptopudpnetwork/PTOPUdpNetworkFactory.h"

#include <string.h>

#include "network/ServiceName.h"
#include "ptopudpnetwork/PTOPUdpClient.h"
#include "ptopudpnetwork/PTOPUdpServer.h"

const char *PTOPUDP_NETWORK_NAME = "udpp";

CPTOPUdpNetworkFactory CPTOPUdpNetworkFactory::m_instance;

static bool IsPTOPUdp(CServiceName *name)
{
	return strcmp(name->GetNetworkName(), PTOPUDP_NETWORK_NAME) == 0;
}

CPTOPUdpNetworkFactory::CPTOPUdpNetworkFactory()
{
	RegisterFactory();
}

CPTOPUdpNetworkFactory::~CPTOPUdpNetworkFactory()
{
}

CClientBase *CPTOPUdpNetworkFactory::CreateClient(CServiceName *name)
{
	if (IsPTOPUdp(name))
		return new CPTOPUdpClient();
	// Not a "udpp" name: the base decides, so other names are not refused here.
	return CNetworkFactory::CreateClient(name);
}

bool CPTOPUdpNetworkFactory::CarriesClient(CServiceName *name)
{
	return IsPTOPUdp(name) || CNetworkFactory::CarriesClient(name);
}

bool CPTOPUdpNetworkFactory::CarriesDatagrams(CServiceName *name)
{
	return IsPTOPUdp(name) || CNetworkFactory::CarriesDatagrams(name);
}

CServerBase *CPTOPUdpNetworkFactory::CreateServer(CServiceName *name)
{
	if (IsPTOPUdp(name))
		return new CPTOPUdpServer(name);
	return CNetworkFactory::CreateServer(name);
}
