// A TCP channel whose bytes pass through a TLS connection. Reads run on the session's
// reactor thread and writes also on program threads; one lock keeps any two threads from
// being inside the TLS object at once. Owns the TLS object; the descriptor is closed by
// Disconnect, after the close notice has been offered to the peer.
#ifndef ORVEX_SSLNETWORK_SSLCHANNEL_H
#define ORVEX_SSLNETWORK_SSLCHANNEL_H

#include <openssl/ssl.h>

#include "event/Mutex.h"
#include "tcpnetwork/TcpChannel.h"

class CSslChannel : public CTcpChannel
{
public:
	CSslChannel(SSL *ssl, int fd);
	~CSslChannel() override;

protected:
	int ReadImp(int size, char *buffer) override;
	int WriteImp(int length, char *data) override;
	bool DisconnectImp() override;

private:
	SSL *m_ssl;
	// Guards m_ssl: the TLS library allows one thread per connection object.
	CSpinMutex m_lock;
};

#endif
