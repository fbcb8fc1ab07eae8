#include "tcpnetwork/TcpNetworkFactory.h"

#include <string.h>

#include "network/ServiceName.h"
#include "tcpnetwork/TcpClient.h"
#include "tcpnetwork/TcpServer.h"

const char *TCP_NETWORK_NAME = "tcp";

CTcpNetworkFactory CTcpNetworkFactory::m_instance;

CTcpNetworkFactory::CTcpNetworkFactory()
{
	RegisterFactory();
}

CTcpNetworkFactory::~CTcpNetworkFactory()
{
}

CClientBase *CTcpNetworkFactory::CreateClient(CServiceName *name)
{
	if (strcmp(name->GetNetworkName(), TCP_NETWORK_NAME) == 0)
		return new CTcpClient();
	return CNetworkFactory::CreateClient(name);
}

CServerBase *CTcpNetworkFactory::CreateServer(CServiceName *name)
{
	if (strcmp(name->GetNetworkName(), TCP_NETWORK_NAME) == 0)
		return new CTcpServer(name);
	return CNetworkFactory::CreateServer(name);
}
