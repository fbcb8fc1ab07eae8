// Serves the network name "ssl" in the factory chain (trading library only). Its static
// object initialises the TLS library while the library loads and owns the one client
// context of the process, shared by every TLS connection; read-only after load.
#ifndef ORVEX_SSLNETWORK_SSLNETWORKFACTORY_H
#define ORVEX_SSLNETWORK_SSLNETWORKFACTORY_H

#include <openssl/ssl.h>

#include "network/NetworkFactory.h"

class CSpinLock;

extern const char *SSL_NETWORK_NAME;

class CSslNetworkFactory : public CNetworkFactory
{
public:
	CSslNetworkFactory();
	~CSslNetworkFactory() override;

	using CNetworkFactory::CreateClient;
	CClientBase *CreateClient(CServiceName *name) override;
	bool CarriesClient(CServiceName *name) override;

	// Locking and thread-id callbacks of the TLS library's older interface; the current
	// interface locks for itself and they are never installed.
	static void SSL_Lock_Callback(int mode, int index, const char *file, int line);
	static unsigned long SSL_GetID_Callback();

	static CSslNetworkFactory m_instance;
	static CSpinLock *m_pLock;

private:
	SSL_CTX *m_pContext;
};

#endif
