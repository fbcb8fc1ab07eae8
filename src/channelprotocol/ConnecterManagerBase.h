// What the two connecter managers of the session factories share: the factory they hand
// results to, the stop signal (a flag and an eventfd that cuts a running wait short) and
// the socket set-up steps of a non-blocking connect. Interrupt is called from any thread;
// the rest runs on the connecter reactor's thread. Owns the eventfd.
#ifndef ORVEX_CHANNELPROTOCOL_CONNECTERMANAGERBASE_H
#define ORVEX_CHANNELPROTOCOL_CONNECTERMANAGERBASE_H

#include <atomic>

#include "event/EventHandler.h"

class CServiceName;

class CConnecterManagerBase : public CEventHandler
{
public:
	CConnecterManagerBase(CReactor *connecterReactor, CEventHandler *factory);
	~CConnecterManagerBase() override;

	// Any thread: ends a running connect wait at once; later connect events do nothing and
	// nothing more is handed over.
	void Interrupt();

	// Null when a TCP connect to the location can be started, for a front or a name server:
	// it parsed, names the port to connect to (its proxy's when it names one) and has a
	// scheme that a network factory of this library carries over a byte stream. Otherwise
	// why not, for a message naming the location.
	static const char *WhyNotConnectable(CServiceName *name);

protected:
	// TCP_NODELAY and SO_REUSEADDR; a failure is printed, the socket closed, false returned.
	static bool SetConnectOptions(int fd);
	// Where a connect to the location goes: its proxy when it names one.
	static const char *TargetHost(CServiceName *name);
	static int TargetPort(CServiceName *name);
	// Starts the non-blocking connect; fd, normally with the connect still under way, or -1
	// with the socket closed when the host has no address.
	static int StartConnect(int fd, const char *host, int port);

	CEventHandler *m_pFactory;
	std::atomic<bool> m_bInterrupted;
	int m_nWakeFd; // an eventfd that Interrupt makes readable; -1 when none could be made
};

#endif
