/*
 * Answers requests for the network name "tcp" with TCP clients and servers and passes every other
 * name to the CNetworkFactory versions. The single static instance registers itself while it is
 * constructed.
 */
#include "tcpnetwork/TcpNetworkFactory.h"

#include <string.h>

#include "network/ServiceName.h"
#include "tcpnetwork/TcpClient.h"
#include "tcpnetwork/TcpServer.h"

const char *TCP_NETWORK_NAME = "tcp";

// Constructing this instance when the library loads runs RegisterFactory.
CTcpNetworkFactory CTcpNetworkFactory::m_instance;

// Exact, case-sensitive match: "TCP" goes to the base class.
static bool IsTcp(CServiceName *name)
{
	return strcmp(name->GetNetworkName(), TCP_NETWORK_NAME) == 0;
}

CTcpNetworkFactory::CTcpNetworkFactory()
{
	RegisterFactory();
}

CTcpNetworkFactory::~CTcpNetworkFactory()
{
}

CClientBase *CTcpNetworkFactory::CreateClient(CServiceName *name)
{
	if (IsTcp(name))
		return new CTcpClient();
	return CNetworkFactory::CreateClient(name);
}

bool CTcpNetworkFactory::CarriesClient(CServiceName *name)
{
	return IsTcp(name) || CNetworkFactory::CarriesClient(name);
}

CServerBase *CTcpNetworkFactory::CreateServer(CServiceName *name)
{
	if (IsTcp(name))
		return new CTcpServer(name);
	return CNetworkFactory::CreateServer(name);
}
