#include "sslnetwork/SslClient.h"

#include <arpa/inet.h>
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <atomic>

#include <openssl/err.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include "network/ConnectInterrupt.h"
#include "network/ServiceName.h"
#include "sslnetwork/SslChannel.h"
#include "sslnetwork/SslSocketBio.h"
#include "utility/TestHooks.h"

static const char TEXT_SSL_NEW[] = "client SSL_new error";
static const char TEXT_NO_CERTIFICATE[] = "Get perr certificate error";
static const char TEXT_FAILED[] = "Can not connect to SSL server";
static const char TEXT_TIMEOUT[] = "Connect to SSL server timeout";

CSslClient::CSslClient(SSL_CTX *context) : m_pContext(context)
{
}

CSslClient::~CSslClient()
{
}

CChannel *CSslClient::Connect(CServiceName *name)
{
	m_host = name->GetServerHost();
	return CTcpClient::Connect(name);
}

CChannel *CSslClient::Connect(CServiceName *name, int fd)
{
	m_host = name->GetServerHost();
	return CreateChannel(fd);
}

static bool VerificationSwitchedOff()
{
	const char *value = getenv("ORVEX_TLS_VERIFY");
	return value != nullptr && strcmp(value, "0") == 0;
}

static void WarnOnce()
{
	static std::atomic<bool> warned(false);
	if (!warned.exchange(true))
		fprintf(stderr, "Warning: TLS server certificates are not verified (ORVEX_TLS_VERIFY=0)\n");
}

bool CSslClient::SetPeerCheck(SSL *ssl)
{
	// An empty host stands for the loopback address, as for every TCP connect.
	const char *host = m_host.empty() ? "127.0.0.1" : m_host.c_str();
	struct in_addr address;
	bool literal = inet_pton(AF_INET, host, &address) == 1;
	// Server name indication carries names only, never address literals. SSL_ctrl is what
	// SSL_set_tlsext_host_name expands to, without the macro's C cast.
	if (!literal && SSL_ctrl(ssl, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
	                         const_cast<char *>(host)) != 1)
		return false;

	if (VerificationSwitchedOff()) {
		WarnOnce();
		SSL_set_verify(ssl, SSL_VERIFY_NONE, nullptr);
		return true;
	}
	SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
	if (literal) {
		if (X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host) != 1)
			return false;
	} else {
		SSL_set_hostflags(ssl, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
		if (SSL_set1_host(ssl, host) != 1)
			return false;
	}

	// Read at each handshake, so that the file may be named after the library loaded.
	const char *caFile = getenv("ORVEX_TLS_CA_FILE");
	if (caFile != nullptr && *caFile != '\0') {
		X509_STORE *store = X509_STORE_new();
		if (store == nullptr)
			return false;
		X509_STORE_set_default_paths(store);
		// A file that does not load leaves the system store alone: the private server
		// is then refused, never accepted unchecked.
		X509_STORE_load_locations(store, caFile, nullptr);
		ERR_clear_error();
		bool set = SSL_set1_verify_cert_store(ssl, store) == 1;
		X509_STORE_free(store);
		if (!set)
			return false;
	}
	return true;
}

// Waits for the descriptor in the direction the handshake asks for; poll, so that any
// descriptor number works. The result does not matter (the next step tells), except that
// a stopping connecter ends the handshake: false then.
static bool WaitFor(int fd, short events, int waitMs)
{
	struct pollfd p[2];
	p[0].fd = fd;
	p[0].events = events;
	p[0].revents = 0;
	p[1].fd = GetConnectInterruptFd();
	p[1].events = POLLIN;
	p[1].revents = 0;
	poll(p, 2, waitMs);
	return (p[1].revents & POLLIN) == 0;
}

CChannel *CSslClient::CreateChannel(int fd)
{
	SSL *ssl = SSL_new(m_pContext);
	if (ssl == nullptr) {
		m_errorMsg = TEXT_SSL_NEW;
		close(fd);
		return nullptr;
	}
	BIO *bio = NewSocketBio(fd);
	if (bio == nullptr || !SetPeerCheck(ssl)) {
		BIO_free(bio);
		m_errorMsg = TEXT_FAILED;
		SSL_free(ssl);
		close(fd);
		return nullptr;
	}
	SSL_set_bio(ssl, bio, bio);

	m_errorMsg = TEXT_TIMEOUT;
	for (int attempt = 0; attempt < g_nSslHandshakeAttempts; attempt++) {
		ERR_clear_error();
		int r = SSL_connect(ssl);
		if (r > 0) {
			X509 *certificate = SSL_get_peer_certificate(ssl);
			if (certificate == nullptr) {
				m_errorMsg = TEXT_NO_CERTIFICATE;
				break;
			}
			X509_free(certificate);
			m_errorMsg = nullptr;
			return new CSslChannel(ssl, fd);
		}
		int e = SSL_get_error(ssl, r);
		if (e != SSL_ERROR_WANT_WRITE && e != SSL_ERROR_WANT_READ) {
			m_errorMsg = TEXT_FAILED;
			break;
		}
		if (!WaitFor(fd, e == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN, g_nSslHandshakeWaitMs)) {
			m_errorMsg = TEXT_FAILED;
			break;
		}
	}
	ERR_clear_error();
	close(fd);
	SSL_free(ssl);
	return nullptr;
}
