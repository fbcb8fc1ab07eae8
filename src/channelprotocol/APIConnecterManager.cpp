/*
 * Manages the list of front connecters, which it owns and deletes, and makes the connection
 * attempts for them. Connect posts EVENT_API_CONNECT, and HandleEvent turns that event into a
 * Connect_Server pass. A pass starts non-blocking connects, polls them, and hands each connected
 * channel to the factory with a synchronous EVENT_API_NEW_CHANNEL. The factory's answer decides
 * whether the channel is kept, given back, or ends the pass. A failed pass sends
 * EVENT_API_CONNECT_FAILED with API_RETRY_LATER, unless the attempt was interrupted.
 */
#include "channelprotocol/APIConnecterManager.h"

#include <errno.h>
#include <netinet/in.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <map>

#include "channelprotocol/APISessionConnecter.h"
#include "event/Clock.h"
#include "network/ConnectInterrupt.h"
#include "utility/TestHooks.h"

CAPIConnecterManager::CAPIConnecterManager(CReactor *connecterReactor, CEventHandler *factory)
	: CConnecterManagerBase(connecterReactor, factory)
{
}

CAPIConnecterManager::~CAPIConnecterManager()
{
	Clear_Connecters();
}

void CAPIConnecterManager::AppendConnecter(CAPISessionConnecter *connecter)
{
	m_connecters.push_back(connecter);
}

void CAPIConnecterManager::Clear_Connecters()
{
	for (CAPISessionConnecter *c : m_connecters)
		delete c;
	m_connecters.clear();
}

CServiceName *CAPIConnecterManager::GetConnectedServiceName()
{
	for (CAPISessionConnecter *c : m_connecters) {
		if (c->IsConnected())
			return c->GetServiceName();
	}
	return nullptr;
}

CServiceName *CAPIConnecterManager::GetServiceName(CChannel *channel)
{
	for (CAPISessionConnecter *c : m_connecters) {
		if (c->HoldsChannel(channel))
			return c->GetServiceName();
	}
	return nullptr;
}

// Only posts the event, so the attempt runs later in HandleEvent with n as its param.
bool CAPIConnecterManager::Connect(int n)
{
	return PostEvent(EVENT_API_CONNECT, static_cast<unsigned int>(n), nullptr);
}

bool CAPIConnecterManager::OnDisconnect(CChannel *channel, unsigned int next)
{
	// Frees the channel in whichever connecter holds it, then reports the failure to the factory
	// with next as the event param.
	for (CAPISessionConnecter *c : m_connecters)
		c->ResetChannel(channel);
	return m_pFactory->PostEvent(EVENT_API_CONNECT_FAILED, next, nullptr);
}

int CAPIConnecterManager::Try_Connect(CServiceName *name)
{
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
	if (fd < 0) {
		perror("Crate Socket Failed\n");
		return -1;
	}
	if (!SetConnectOptions(fd))
		return -1;
	int on = 1;
	// The socket must be non-blocking so the connect returns at once and the poll loop below does
	// the waiting; EINTR is retried.
	while (ioctl(fd, FIONBIO, &on) < 0) {
		if (errno != EINTR) {
			perror("Can not set FIONBIO for socket");
			close(fd);
			return -1;
		}
	}

	int port = TargetPort(name);
	if (port == 0) {
		perror("Invalid port");
		close(fd);
		return -1;
	}
	return StartConnect(fd, TargetHost(name), port);
}

bool CAPIConnecterManager::Connect_Server(unsigned int n)
{
	unsigned int left = n;
	// left is passed by reference. With n=3, if the direct pass places one channel, the proxy pass
	// asks for the remaining 2.
	if (Connect_Server(left, false))
		return true;
	// Fronts behind a proxy only when no direct front could be reached.
	return Connect_Server(left, true);
}

bool CAPIConnecterManager::Connect_Server(unsigned int &n, bool proxy)
{
	if (n == 0)
		return true;
	size_t count = m_connecters.size();
	if (count == 0 || m_bInterrupted.load())
		return false;

	// Ascending descriptors: among fronts that connected in the same wait the lowest wins.
	std::map<int, CAPISessionConnecter *> started;
	// A random first connecter spreads the attempts over the fronts rather than always starting
	// with the first one.
	size_t start = static_cast<size_t>(rand()) % count;
	for (size_t i = 0; i < count; i++) {
		CAPISessionConnecter *c = m_connecters[(start + i) % count];
		if (c->IsConnected() || c->IsProxy() != proxy)
			continue;
		int fd = Try_Connect(c->GetServiceName());
		if (fd >= 0)
			started[fd] = c;
	}
	if (started.empty())
		return false;

	// Waits until enough fronts have connected, every front has answered, or the time is
	// up. Stopping at the first answer would let a front that refuses at once cut off a
	// slower one that works. poll, so that descriptor numbers have no limit.
	std::map<int, int> state; // 1 connected, -1 failed
	long long deadline = CClock::GetRealMonotonicMs() + g_nAPIConnectWaitMs;
	unsigned int connected = 0;
	while (connected < n && state.size() < started.size() && !m_bInterrupted.load()) {
		long long left = deadline - CClock::GetRealMonotonicMs();
		if (left <= 0)
			break;
		std::vector<struct pollfd> fds;
		for (const auto &entry : started) {
			if (state.count(entry.first) == 0)
				fds.push_back({entry.first, POLLOUT, 0});
		}
		if (m_nWakeFd >= 0)
			fds.push_back({m_nWakeFd, POLLIN, 0});
		// The timeout is the time left before the deadline. After EINTR the loop recomputes it, so
		// the total wait stays within g_nAPIConnectWaitMs.
		int ready = poll(fds.data(), fds.size(), static_cast<int>(left));
		if (ready < 0 && errno == EINTR)
			continue;
		if (ready < 0)
			break;
		for (const struct pollfd &p : fds) {
			// The wake descriptor only ends the wait; the loop condition then sees m_bInterrupted.
			// POLLERR and POLLHUP count as answers, and getpeername succeeds only for an
			// established connection.
			if (p.fd == m_nWakeFd || (p.revents & (POLLOUT | POLLERR | POLLHUP)) == 0)
				continue;
			struct sockaddr_in peer;
			socklen_t len = sizeof(peer);
			bool ok = getpeername(p.fd, reinterpret_cast<struct sockaddr *>(&peer), &len) == 0;
			state[p.fd] = ok ? 1 : -1;
			if (ok)
				connected++;
		}
	}

	for (const auto &entry : started) {
		int fd = entry.first;
		auto it = state.find(fd);
		// Closes a descriptor once enough channels are taken, on interruption, or when its front
		// failed or never answered. After API_CHANNEL_ENOUGH sets n to 0, every remaining
		// descriptor is closed.
		if (n == 0 || m_bInterrupted.load() || it == state.end() || it->second != 1) {
			close(fd);
			continue;
		}
		CAPISessionConnecter *c = entry.second;
		CChannel *channel = c->ConnectChannel(fd);
		if (channel == nullptr)
			continue;
		// Synchronous: the session exists (or the channel is gone) before the pass goes on.
		int result = m_pFactory->SendEvent(EVENT_API_NEW_CHANNEL, 0, channel);
		if (result == API_CHANNEL_TAKEN) {
			n--;
			continue;
		}
		// The factory did not take the channel, so the connecter's hold on it is released.
		c->ResetChannel(channel);
		if (result == API_CHANNEL_ENOUGH)
			n = 0;
	}
	return n == 0;
}

int CAPIConnecterManager::HandleEvent(int eventId, unsigned int param, void *)
{
	if (eventId != EVENT_API_CONNECT || m_bInterrupted.load())
		return 0;
	// The handshakes of this attempt give up as soon as the factory stops.
	SetConnectInterruptFd(m_nWakeFd);
	// Seeds rand for the random first connecter that Connect_Server picks.
	srand(static_cast<unsigned int>(time(nullptr)));
	if (m_connecters.empty()) {
		// With no fronts configured, the failure is reported at once instead of running a pass.
		m_pFactory->SendEvent(EVENT_API_CONNECT_FAILED, API_RETRY_LATER, nullptr);
		return 0;
	}
	if (!Connect_Server(param) && !m_bInterrupted.load())
		m_pFactory->SendEvent(EVENT_API_CONNECT_FAILED, API_RETRY_LATER, nullptr);
	return 0;
}
