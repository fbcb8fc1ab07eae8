#include "sslnetwork/SslChannel.h"

#include <openssl/err.h>

CSslChannel::CSslChannel(SSL *ssl, int fd) : CTcpChannel(fd), m_ssl(ssl)
{
}

CSslChannel::~CSslChannel()
{
	CLockGuard guard(m_lock);
	// The descriptor is normally closed already (DisconnectImp said goodbye first); only
	// a channel dropped while still open is shut down here.
	if (m_ssl != nullptr && IsConnected())
		SSL_shutdown(m_ssl);
	SSL_free(m_ssl);
	m_ssl = nullptr;
}

// 0 when the TLS layer must wait for the socket, -1 for a closed or failed connection.
static int Outcome(SSL *ssl, int n)
{
	int e = SSL_get_error(ssl, n);
	if (e == SSL_ERROR_NONE)
		return n;
	if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE)
		return 0;
	return -1;
}

int CSslChannel::ReadImp(int size, char *buffer)
{
	CLockGuard guard(m_lock);
	int total = 0;
	int result = 0;
	// Bytes already decrypted inside the TLS object never wake the reactor: take what
	// is buffered there while the caller's buffer has room.
	do {
		ERR_clear_error();
		int n = SSL_read(m_ssl, buffer + total, size - total);
		if (n <= 0) {
			result = Outcome(m_ssl, n);
			break;
		}
		total += n;
	} while (total < size && SSL_pending(m_ssl) > 0);
	return total > 0 ? total : result;
}

int CSslChannel::WriteImp(int length, char *data)
{
	CLockGuard guard(m_lock);
	ERR_clear_error();
	int n = SSL_write(m_ssl, data, length);
	return n > 0 ? n : Outcome(m_ssl, n);
}

bool CSslChannel::DisconnectImp()
{
	// The close notice goes out before the descriptor is closed: afterwards its number
	// may already belong to the next connection.
	CLockGuard guard(m_lock);
	ERR_clear_error();
	SSL_shutdown(m_ssl);
	ERR_clear_error();
	return CTcpChannel::DisconnectImp();
}
