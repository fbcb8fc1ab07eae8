/*
 * Serve sets a short receive time-out, then acts by mode. Stall, HangUpInHandshake and PlainText
 * never start TLS. The other modes run SSL_accept against a 60-second deadline, count the
 * handshake and store the client's server name under m_lock. They then echo, relay to m_relayPort
 * or, for CloseAfterHandshake, go straight on to freeing the session and closing. m_context is
 * shared by every connection and freed only after Stop.
 */
#include "support/TestTlsServer.h"

#include <errno.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include <openssl/err.h>

#include "sslnetwork/SslSocketBio.h"
#include "support/LoopbackPeers.h"

TestTlsServer::TestTlsServer(const TestIdentity &identity, TlsServerMode mode, int relayPort)
	: m_context(SSL_CTX_new(TLS_server_method())), m_mode(mode), m_relayPort(relayPort)
{
	SSL_CTX_use_certificate(m_context, identity.cert);
	SSL_CTX_use_PrivateKey(m_context, identity.key);
	Start();
}

TestTlsServer::~TestTlsServer()
{
	Stop();
	SSL_CTX_free(m_context);
}

std::string TestTlsServer::LastServerName()
{
	std::lock_guard<std::mutex> g(m_lock);
	return m_serverName;
}

void TestTlsServer::Serve(int fd)
{
	// Short receive time-outs keep every blocking call responsive to Stopping().
	timeval tv{0, 50000};
	setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));

	if (m_mode == TlsServerMode::Stall) {
		while (!Stopping())
			usleep(10000);
		close(fd);
		return;
	}
	if (m_mode == TlsServerMode::HangUpInHandshake || m_mode == TlsServerMode::PlainText) {
		// Waits up to two seconds for the client's first byte before answering or closing.
		RecvSome(fd, 1, 2000);
		if (m_mode == TlsServerMode::PlainText) {
			static const char reply[] = "HTTP/1.1 400 Bad Request\r\n\r\n";
			SendAll(fd, reply, sizeof(reply) - 1);
		}
		close(fd);
		return;
	}

	SSL *ssl = SSL_new(m_context);
	// A write to a client that has gone must not raise SIGPIPE in the test process.
	BIO *bio = NewSocketBio(fd);
	SSL_set_bio(ssl, bio, bio);
	// Roomy: a loaded machine running the sanitizer build may take seconds per handshake.
	auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
	int r;
	// A receive time-out shows up as want-read, or as a system-call error with EAGAIN, and both
	// retry. Any other error, stopping or the deadline ends the attempt.
	while ((r = SSL_accept(ssl)) <= 0) {
		int e = SSL_get_error(ssl, r);
		if (Stopping() || std::chrono::steady_clock::now() > deadline ||
		    (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE && !(e == SSL_ERROR_SYSCALL && errno == EAGAIN)))
			break;
	}
	if (r > 0) {
		m_handshakes++;
		const char *sni = SSL_get_servername(ssl, TLSEXT_NAMETYPE_host_name);
		{
			std::lock_guard<std::mutex> g(m_lock);
			m_serverName = sni != nullptr ? sni : "";
		}
		if (m_mode == TlsServerMode::Relay)
			Relay(ssl, fd);
		while (!Stopping() && m_mode == TlsServerMode::Echo) {
			char buf[16384];
			int n = SSL_read(ssl, buf, sizeof(buf));
			if (n <= 0) {
				int e = SSL_get_error(ssl, n);
				if (e == SSL_ERROR_WANT_READ || (e == SSL_ERROR_SYSCALL && errno == EAGAIN)) {
					// The error queue is cleared so that the time-out is not picked up by the next
					// SSL_get_error.
					ERR_clear_error();
					continue;
				}
				break;
			}
			// Writes back all n bytes just read, looping over partial writes until they are sent,
			// a write fails or the server stops.
			int done = 0;
			while (done < n && !Stopping()) {
				int w = SSL_write(ssl, buf + done, n - done);
				if (w <= 0)
					break;
				done += w;
			}
		}
	}
	ERR_clear_error();
	SSL_free(ssl);
	close(fd);
}

void TestTlsServer::Relay(SSL *ssl, int fd)
{
	int target = ConnectLoopback(m_relayPort);
	if (target < 0)
		return;
	while (!Stopping()) {
		pollfd p[2] = {{fd, POLLIN, 0}, {target, POLLIN, 0}};
		// Bytes already decrypted in the session do not make the socket readable, so poll is
		// skipped while SSL_pending reports any. In that round p keeps zero revents, so the target
		// is not read.
		if (SSL_pending(ssl) == 0 && poll(p, 2, 20) <= 0)
			continue;
		if (SSL_pending(ssl) > 0 || (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
			char buf[16384];
			int n = SSL_read(ssl, buf, sizeof(buf));
			if (n <= 0) {
				int e = SSL_get_error(ssl, n);
				if (e != SSL_ERROR_WANT_READ && !(e == SSL_ERROR_SYSCALL && errno == EAGAIN))
					break;
				ERR_clear_error();
			} else if (!SendAll(target, buf, n)) {
				break;
			}
		}
		if (p[1].revents & (POLLIN | POLLHUP | POLLERR)) {
			char buf[16384];
			// The read does not block, so readiness without data (EAGAIN) just returns to the
			// loop; zero means the target has closed.
			ssize_t n = recv(target, buf, sizeof(buf), MSG_DONTWAIT);
			if (n == 0 || (n < 0 && errno != EAGAIN))
				break;
			bool written = true;
			for (ssize_t done = 0; n > 0 && done < n && written;) {
				int w = SSL_write(ssl, buf + done, static_cast<int>(n - done));
				written = w > 0;
				done += w;
			}
			if (!written)
				break;
		}
	}
	close(target);
}
