#include "sslnetwork/SslNetworkFactory.h"

#include <pthread.h>
#include <stdio.h>
#include <string.h>

#include "event/Mutex.h"
#include "network/ServiceName.h"
#include "sslnetwork/SslClient.h"

const char *SSL_NETWORK_NAME = "ssl";

CSpinLock *CSslNetworkFactory::m_pLock = nullptr;
CSslNetworkFactory CSslNetworkFactory::m_instance;

static bool IsSsl(CServiceName *name)
{
	return strcmp(name->GetNetworkName(), SSL_NETWORK_NAME) == 0;
}

CSslNetworkFactory::CSslNetworkFactory() : m_pContext(nullptr)
{
	RegisterFactory();
	m_pLock = new CSpinLock[1];
	OPENSSL_init_ssl(0, nullptr);
	OPENSSL_init_crypto(OPENSSL_INIT_ADD_ALL_CIPHERS | OPENSSL_INIT_ADD_ALL_DIGESTS, nullptr);
	OPENSSL_init_ssl(OPENSSL_INIT_LOAD_SSL_STRINGS | OPENSSL_INIT_LOAD_CRYPTO_STRINGS, nullptr);
	m_pContext = SSL_CTX_new(TLS_client_method());
	if (m_pContext != nullptr) {
		// The server must prove who it is; the trust store is the system's. Each
		// handshake adds the host name check and may swap the store or drop the check.
		SSL_CTX_set_verify(m_pContext, SSL_VERIFY_PEER, nullptr);
		SSL_CTX_set_default_verify_paths(m_pContext);
		// Writes come from a cache that may move between retries and take partial sends.
		SSL_CTX_set_mode(m_pContext, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_ENABLE_PARTIAL_WRITE);
	}
}

CSslNetworkFactory::~CSslNetworkFactory()
{
	SSL_CTX_free(m_pContext);
	delete[] m_pLock;
	m_pLock = nullptr;
}

CClientBase *CSslNetworkFactory::CreateClient(CServiceName *name)
{
	if (IsSsl(name))
		return new CSslClient(m_pContext);
	return CNetworkFactory::CreateClient(name);
}

bool CSslNetworkFactory::CarriesClient(CServiceName *name)
{
	return IsSsl(name) || CNetworkFactory::CarriesClient(name);
}

void CSslNetworkFactory::SSL_Lock_Callback(int mode, int index, const char *, int)
{
	if (mode & 1)
		m_pLock[index].Lock();
	else
		m_pLock[index].UnLock();
}

unsigned long CSslNetworkFactory::SSL_GetID_Callback()
{
	return static_cast<unsigned long>(pthread_self());
}
