// A TLS transport object over a socket descriptor that writes with MSG_NOSIGNAL, so that a
// peer gone mid-write ends the connection instead of the process (the library's own socket
// transport would raise SIGPIPE). Any thread; the descriptor stays the caller's.
#ifndef ORVEX_SSLNETWORK_SSLSOCKETBIO_H
#define ORVEX_SSLNETWORK_SSLSOCKETBIO_H

#include <openssl/bio.h>

// A new transport object on fd, or null.
BIO *NewSocketBio(int fd);

#endif
