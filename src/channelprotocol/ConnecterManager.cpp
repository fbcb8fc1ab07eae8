/*
 * Walks a factory's connecters group by group on the main thread and posts one connect at a time
 * to the connecter thread. Connect starts at the first group, PrepareConnecter lists that group's
 * connecters without a channel, ConnectNext posts the next one or moves on to the next group, and
 * EndAttempt finishes with a reconnect event to the factory. m_nCurrentIndex names the candidate
 * whose connect runs, for OnConnected.
 */
#include "channelprotocol/ConnecterManager.h"

#include <errno.h>
#include <netinet/in.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>

#include "channelprotocol/SessionConnecter.h"
#include "network/Channel.h"
#include "network/ConnectInterrupt.h"
#include "utility/Errors.h"

CConnecterManager::CConnecterManager(CReactor *connecterReactor, CEventHandler *factory)
	: CConnecterManagerBase(connecterReactor, factory), m_nCurrentIndex(-1)
{
	// end() marks that no walk has started; ConnectNext treats it as no group left.
	m_currentGroup = m_groups.end();
}

CConnecterManager::~CConnecterManager()
{
	Clear();
}

void CConnecterManager::AppendConnecter(CSessionConnecter *connecter, unsigned int group)
{
	m_groups[group].push_back(connecter);
}

void CConnecterManager::Clear()
{
	for (auto &group : m_groups) {
		for (CSessionConnecter *c : group.second)
			delete c;
	}
	m_groups.clear();
	m_currentGroup = m_groups.end();
	m_candidates.clear();
	m_nCurrentIndex = -1;
}

void CConnecterManager::RandomConnecters()
{
	for (auto &group : m_groups) {
		CConnecterList &list = group.second;
		if (list.empty())
			continue;
		size_t k = static_cast<size_t>(rand()) % list.size();
		// Rotates by k toward the end: with four entries and k = 1, A B C D becomes D A B C; k = 0
		// leaves the list unchanged.
		std::rotate(list.begin(), list.end() - k, list.end());
	}
}

void CConnecterManager::PrepareConnecter()
{
	// -1 so that ConnectNext's first increment lands on candidate 0.
	m_nCurrentIndex = -1;
	m_candidates.clear();
	for (CSessionConnecter *c : m_currentGroup->second) {
		if (c->GetChannel() == nullptr)
			m_candidates.push_back(c);
	}
}

int CConnecterManager::EndAttempt()
{
	m_nCurrentIndex = -1;
	m_pFactory->SendEvent(EVENT_SESSION_RECONNECT, 0, this);
	return -1;
}

int CConnecterManager::Connect(bool shuffle)
{
	if (m_groups.empty())
		return EndAttempt();
	if (shuffle)
		RandomConnecters();
	m_currentGroup = m_groups.begin();
	PrepareConnecter();
	return ConnectNext();
}

int CConnecterManager::ConnectNext()
{
	for (;;) {
		for (m_nCurrentIndex++; m_nCurrentIndex < static_cast<int>(m_candidates.size()); m_nCurrentIndex++) {
			CSessionConnecter *candidate = m_candidates[m_nCurrentIndex];
			// A candidate may have got a channel since PrepareConnecter listed it, so it is
			// skipped.
			if (candidate->GetChannel() != nullptr)
				continue;
			// A lost connect event would leave the attempt running for ever.
			if (!PostEvent(EVENT_SESSION_CONNECT, 0, candidate))
				return EndAttempt();
			return m_nCurrentIndex;
		}
		// With end() (no walk started or already through), or after the last group, the attempt
		// ends; otherwise the next group's candidates are listed.
		if (m_currentGroup == m_groups.end() || ++m_currentGroup == m_groups.end())
			return EndAttempt();
		PrepareConnecter();
	}
}

void CConnecterManager::OnConnected(CChannel *channel)
{
	// Nothing is handed over when no walk runs (index -1, as after CancelConnect) or when the
	// index is out of range.
	if (m_nCurrentIndex >= 0 && m_nCurrentIndex < static_cast<int>(m_candidates.size()))
		m_candidates[m_nCurrentIndex]->OnConnected(channel);
}

void CConnecterManager::CheckChannel(CChannel *channel)
{
	for (auto &group : m_groups) {
		for (CSessionConnecter *c : group.second)
			c->CheckChannel(channel);
	}
}

void CConnecterManager::OnDiscconnected(CChannel *channel)
{
	CheckChannel(channel);
	// Posted, so that the factory ends its handling of the loss first; sent when the queue
	// is full, since a lost event would mean no reconnect ever.
	if (!m_pFactory->PostEvent(EVENT_SESSION_RECONNECT, 0, this))
		m_pFactory->SendEvent(EVENT_SESSION_RECONNECT, 0, this);
}

int CConnecterManager::HandleEvent(int eventId, unsigned int, void *data)
{
	// Events other than the connect, and any that arrive after Interrupt, do nothing.
	if (eventId != EVENT_SESSION_CONNECT || m_bInterrupted.load())
		return 0;
	// The blocking waits of this connect give up as soon as the factory stops.
	SetConnectInterruptFd(m_nWakeFd);
	CSessionConnecter *connecter = static_cast<CSessionConnecter *>(data);
	CChannel *channel = connecter->Connect();
	// A connect that finished after Interrupt was called is closed and freed here rather than
	// handed over.
	if (m_bInterrupted.load() && channel != nullptr) {
		// The factory is stopping: nothing more is handed over.
		channel->Disconnect();
		delete channel;
		return 0;
	}
	m_pFactory->SendEvent(EVENT_SESSION_CONNECT_ENDED, connecter->GetMark(), channel);
	return 0;
}

int CConnecterManager::Try_Connect(CServiceName *name)
{
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
	if (fd < 0) {
		perror("GGGGG");
		REPORT_DESIGN_ERROR("Can not create socket for tcp CClient", __LINE__);
	}
	// SetConnectOptions closes the descriptor itself when it fails.
	if (!SetConnectOptions(fd))
		return -1;
	int on = 1;
	while (ioctl(fd, FIONBIO, &on) < 0) {
		if (errno != EINTR)
			REPORT_RUNTIME_ERROR("Can not set FIONBIO for socket", __LINE__);
	}
	int port = TargetPort(name);
	if (port == 0)
		REPORT_DESIGN_ERROR("Invalid port", __LINE__);
	return StartConnect(fd, TargetHost(name), port);
}
