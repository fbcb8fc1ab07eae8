/*
 * Builds an OpenSSL BIO type whose read and write go straight to recv and send on a descriptor
 * kept in the BIO's data pointer. A would-block or interrupted call sets the retry flag for its
 * direction, so SSL_get_error reports WANT_READ or WANT_WRITE instead of a failure. The method
 * table is made once and shared by every BIO.
 */
#include "sslnetwork/SslSocketBio.h"

#include <errno.h>
#include <stdint.h>
#include <string.h>
#include <sys/socket.h>

static int DescriptorOf(BIO *bio)
{
	// The descriptor is stored in the pointer value itself by NewSocketBio, not behind it, so
	// there is no memory to own or free.
	return static_cast<int>(reinterpret_cast<intptr_t>(BIO_get_data(bio)));
}

static bool Retryable(int error)
{
	return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

static int SocketWrite(BIO *bio, const char *data, int length)
{
	errno = 0;
	ssize_t n = send(DescriptorOf(bio), data, length, MSG_NOSIGNAL);
	// Flags left by the previous call are cleared first, so only this call's outcome can ask for a
	// retry.
	BIO_clear_retry_flags(bio);
	if (n < 0 && Retryable(errno))
		BIO_set_retry_write(bio);
	return static_cast<int>(n);
}

static int SocketRead(BIO *bio, char *buffer, int size)
{
	errno = 0;
	ssize_t n = recv(DescriptorOf(bio), buffer, size, 0);
	BIO_clear_retry_flags(bio);
	if (n < 0 && Retryable(errno))
		BIO_set_retry_read(bio);
	return static_cast<int>(n);
}

static int SocketPuts(BIO *bio, const char *text)
{
	return SocketWrite(bio, text, static_cast<int>(strlen(text)));
}

static long SocketCtrl(BIO *, int command, long, void *)
{
	return command == BIO_CTRL_FLUSH ? 1 : 0;
}

static int SocketCreate(BIO *bio)
{
	BIO_set_init(bio, 1);
	return 1;
}

static BIO_METHOD *Method()
{
	// Made once, on first use; function-local statics are initialised thread-safely.
	static BIO_METHOD *method = [] {
		BIO_METHOD *m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "orvex socket");
		if (m != nullptr) {
			BIO_meth_set_write(m, SocketWrite);
			BIO_meth_set_read(m, SocketRead);
			BIO_meth_set_puts(m, SocketPuts);
			BIO_meth_set_ctrl(m, SocketCtrl);
			BIO_meth_set_create(m, SocketCreate);
		}
		return m;
	}();
	return method;
}

BIO *NewSocketBio(int fd)
{
	BIO_METHOD *method = Method();
	if (method == nullptr)
		return nullptr;
	BIO *bio = BIO_new(method);
	if (bio != nullptr)
		BIO_set_data(bio, reinterpret_cast<void *>(static_cast<intptr_t>(fd)));
	return bio;
}
