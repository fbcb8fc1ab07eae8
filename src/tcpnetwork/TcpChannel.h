// A non-blocking TCP socket as a stream channel. Reads on the session's reactor thread;
// writes also from program threads under the channel protocol's lock. Owns the descriptor
// from construction; it is closed by Disconnect only.
#ifndef ORVEX_TCPNETWORK_TCPCHANNEL_H
#define ORVEX_TCPNETWORK_TCPCHANNEL_H

#include "network/Channel.h"

class CTcpChannel : public CChannel
{
public:
	explicit CTcpChannel(int fd);
	~CTcpChannel() override;

	const char *GetRemoteName() override;

protected:
	int ReadImp(int size, char *buffer) override;
	int WriteImp(int length, char *data) override;
	bool AvailableImp() override;
	bool DisconnectImp() override;
	bool CheckConnectionImp() override;

private:
	char m_remoteName[16];
};

#endif
