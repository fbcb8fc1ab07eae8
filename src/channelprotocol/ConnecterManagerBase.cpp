/*
 * Holds the parts shared by the connecter managers. An eventfd that Interrupt signals lets
 * blocking connect waits end. The rest covers the socket options and target of a connect, the
 * check whether a location can be connected at all, and the start of a non-blocking IPv4 connect.
 */
#include "channelprotocol/ConnecterManagerBase.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "network/HostResolver.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"

CConnecterManagerBase::CConnecterManagerBase(CReactor *connecterReactor, CEventHandler *factory)
	: CEventHandler(connecterReactor), m_pFactory(factory), m_bInterrupted(false)
{
	// Non-blocking, so a write from Interrupt never stalls; if creation fails the descriptor stays
	// negative and Interrupt only sets the flag.
	m_nWakeFd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

CConnecterManagerBase::~CConnecterManagerBase()
{
	if (m_nWakeFd >= 0)
		close(m_nWakeFd);
}

void CConnecterManagerBase::Interrupt()
{
	// The flag is set first, then the wakeup, so a woken wait finds it already set.
	m_bInterrupted.store(true);
	if (m_nWakeFd >= 0) {
		uint64_t one = 1;
		// An eventfd takes exactly eight bytes; the result is ignored.
		ssize_t n = write(m_nWakeFd, &one, sizeof(one));
		(void)n;
	}
}

bool CConnecterManagerBase::SetConnectOptions(int fd)
{
	int on = 1;
	if (setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on)) < 0) {
		perror("setsockopt of TCP_NODELAY error");
		close(fd);
		return false;
	}
	if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on)) < 0) {
		perror("setsockopt of SO_REUSEADDR error");
		close(fd);
		return false;
	}
	return true;
}

const char *CConnecterManagerBase::TargetHost(CServiceName *name)
{
	// A non-empty proxy type sends the connect to the proxy's host and port instead of the
	// server's.
	return name->GetProxyType()[0] != '\0' ? name->GetProxyHost() : name->GetServerHost();
}

int CConnecterManagerBase::TargetPort(CServiceName *name)
{
	return name->GetProxyType()[0] != '\0' ? name->GetProxyPort() : name->GetPort();
}

const char *CConnecterManagerBase::WhyNotConnectable(CServiceName *name)
{
	if (!name->IsValid() || TargetPort(name) == 0)
		return "malformed or without a port";
	if (!CNetworkFactory::GetInstance()->CarriesClient(name))
		return "no transport in this library for its scheme";
	// "udpp" is the UDP market data's own: its client cannot take the connected TCP
	// socket, so every try would close it at once.
	if (CNetworkFactory::GetInstance()->CarriesDatagrams(name))
		return "not a front's or a name server's scheme";
	return nullptr;
}

int CConnecterManagerBase::StartConnect(int fd, const char *host, int port)
{
	struct sockaddr_in addr;
	memset(&addr, 0, sizeof(addr));
	addr.sin_family = AF_INET;
	addr.sin_port = htons(static_cast<uint16_t>(port));
	// On a failed lookup the descriptor is closed here, so the caller gets -1 and owns nothing.
	if (!CHostResolver::Resolve(host, &addr.sin_addr)) {
		perror("Can not find host by name");
		close(fd);
		return -1;
	}
	// The caller's wait tells how it ended.
	connect(fd, reinterpret_cast<struct sockaddr *>(&addr), sizeof(addr));
	return fd;
}
