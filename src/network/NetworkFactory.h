// The chain of transport factories, one per network name, registered while the library is
// loaded and only read afterwards; every operation may run on any thread. A location that
// no factory claims ends at g_NetworkFactory, which prints its report line and produces
// nothing: an unknown scheme never stops the process.
#ifndef ORVEX_NETWORK_NETWORKFACTORY_H
#define ORVEX_NETWORK_NETWORKFACTORY_H

class CChannel;
class CClientBase;
class CServerBase;
class CServiceName;

class CNetworkFactory
{
public:
	CNetworkFactory();
	virtual ~CNetworkFactory();
	CNetworkFactory(const CNetworkFactory &) = delete;
	CNetworkFactory &operator=(const CNetworkFactory &) = delete;

	static CNetworkFactory *GetInstance();
	void RegisterFactory();

	// The server and client belong to the caller; null when no factory serves the name.
	virtual CServerBase *CreateServer(CServiceName *name);
	// A new client connects and is deleted inside the call; null channel on failure.
	virtual CChannel *CreateChannel(CServiceName *name);
	// The descriptor is consumed: on a null result it has been closed.
	virtual CChannel *CreateChannel(CServiceName *name, int fd);
	virtual CChannel *CreateChannel(CServiceName *name, CServiceName *name2);
	virtual CClientBase *CreateClient(CServiceName *name);
	virtual CClientBase *CreateClient(CServiceName *name, CServiceName *name2);
	// Whether a factory of the chain makes clients for the location's network name, matched
	// as CreateClient matches it; prints nothing and makes nothing.
	virtual bool CarriesClient(CServiceName *name);
	// Whether those clients carry datagrams instead of a byte stream: such a location is no
	// session's of the API (neither a front nor a name server). Prints nothing.
	virtual bool CarriesDatagrams(CServiceName *name);

protected:
	CNetworkFactory *m_pNext;

private:
	static CNetworkFactory *m_pInstance;
};

extern CNetworkFactory g_NetworkFactory;

#endif
