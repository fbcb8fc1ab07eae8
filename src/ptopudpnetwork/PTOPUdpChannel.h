// A datagram channel bound to one peer: reads deliver only that peer's datagrams, and
// every write goes out as one datagram to it. Runs on its session's reactor thread; the
// UDP login is also written from another thread (one sendto, no shared state). A client
// channel owns its socket; a channel of a server shares the server's socket, and must be
// destroyed before that server.
#ifndef ORVEX_PTOPUDPNETWORK_PTOPUDPCHANNEL_H
#define ORVEX_PTOPUDPNETWORK_PTOPUDPCHANNEL_H

#include <netinet/in.h>

#include "network/Channel.h"

class CPTOPUdpServer;

class CPTOPUdpChannel : public CChannel
{
public:
	CPTOPUdpChannel(int fd, const sockaddr_in &peer, CPTOPUdpServer *server);
	~CPTOPUdpChannel() override;

	const char *GetRemoteName() override;
	const sockaddr_in &GetPeer() const { return m_peer; }

protected:
	// > 0 one datagram of the peer, 0 nothing for this channel now, -1 failed or an empty
	// datagram of the peer.
	int ReadImp(int size, char *buffer) override;
	int WriteImp(int length, char *data) override;
	bool AvailableImp() override;
	bool DisconnectImp() override;
	bool CheckConnectionImp() override;

private:
	bool IsPeer(const sockaddr_in &from) const;
	int ReadOwn(int size, char *buffer);
	int ReadShared(int size, char *buffer);

	sockaddr_in m_peer;
	CPTOPUdpServer *m_server;
	char m_remoteName[16];
};

#endif
