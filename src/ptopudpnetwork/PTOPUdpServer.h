// One bound datagram socket whose every new sender becomes a channel of its own, all
// channels sharing the socket. Accept runs on its listener's reactor thread; channels
// unregister their peer from whatever thread destroys them, hence the lock. The server
// closes the socket when it is destroyed: its channels must be gone by then.
#ifndef ORVEX_PTOPUDPNETWORK_PTOPUDPSERVER_H
#define ORVEX_PTOPUDPNETWORK_PTOPUDPSERVER_H

#include <netinet/in.h>

#include <set>
#include <string>

#include "event/Mutex.h"
#include "network/ServerBase.h"

class CPTOPUdpServer : public CServerBase
{
public:
	// Binds the location's port on every interface; a dotted host in the location narrows
	// the bind to that address (tests listen on 127.0.0.1, port 0). Failures stop the
	// process.
	explicit CPTOPUdpServer(CServiceName *name);
	~CPTOPUdpServer() override;

	// A channel for the sender of the next waiting datagram when that sender is new.
	CChannel *Accept(int wait) override;
	int GetId() override { return m_fd; }
	// True when the peer was added; false for 0.0.0.0 or a peer already registered.
	virtual bool registerClient(const sockaddr_in &address);
	virtual void removeClient(const sockaddr_in &address);
	virtual CChannel *CreateChannel(int fd, const sockaddr_in &address);

	// The port actually bound (useful with port 0); 0 when unknown.
	int GetLocalPort();

private:
	int m_fd;
	CSpinMutex m_lock; // guards m_clients; an insert allocates
	std::set<std::string> m_clients;
};

#endif
