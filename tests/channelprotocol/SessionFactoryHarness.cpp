#include "utility/TestHooks.h"
#include "SessionFactoryHarness.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/WaitFor.h"
#include "tcpnetwork/TcpServer.h"
#include "channelprotocol/SessionListener.h"
#include "utility/MonitorIndex.h"

std::atomic<int> CMarkedSession::live{0};

CSession *CTestSessionFactory::CreateSession(CChannel *channel, unsigned int mark)
{
	created++;
	marks.push_back(mark);
	if (refuseNext.exchange(false))
		return nullptr;
	return new CMarkedSession(m_pReactor, channel, mark);
}

void CTestSessionFactory::OnSessionConnected(CSession *session)
{
	CSessionFactory::OnSessionConnected(session);
	sessionIds.push_back(session->GetSessionID());
	connected++;
}

void CTestSessionFactory::OnSessionDisconnected(CSession *session, int reason)
{
	reasons.push_back(reason);
	CSessionFactory::OnSessionDisconnected(session, reason);
	disconnected++;
}

int CTestSessionFactory::HandleEvent(int eventId, unsigned int param, void *data)
{
	int result = CSessionFactory::HandleEvent(eventId, param, data);
	if (eventId == EVENT_SESSION_RECONNECT) {
		reconnectTimes.push_back(m_pReactor->GetClockTimestamp());
		reconnects++;
	}
	return result;
}

void CTestSessionFactory::OnTimer(int timerId)
{
	if (timerId == TIMER_SESSION_CONNECT)
		stepTimes.push_back(m_pReactor->GetClockTimestamp());
	CSessionFactory::OnTimer(timerId);
}

int CTestSessionFactory::ListenerPort(size_t index)
{
	return static_cast<CTcpServer *>(m_listeners.at(index)->GetServer())->GetLocalPort();
}

ReportLog::ReportLog()
{
	// As a program starts its monitor: no settings give the debug level, which lets the
	// factory's level-5 events through.
	CMonitorIndex::init(nullptr, nullptr);
	CMonitorIndex::setProbeLogger(&m_probe);
}

ReportLog::~ReportLog()
{
	CMonitorIndex::setProbeLogger(nullptr);
}

std::vector<std::string> ReportLog::Texts()
{
	const std::string prefix = "Connect 5 ";
	std::vector<std::string> texts;
	for (const ProbeRecord &r : m_probe.Snapshot()) {
		// Periodic indexes report under their own names; only events matter here.
		if (r.param != "event")
			continue;
		if (r.value.compare(0, prefix.size(), prefix) == 0)
			texts.push_back(r.value.substr(prefix.size()));
		else
			texts.push_back("unexpected level or name: " + r.value);
	}
	return texts;
}

std::vector<std::string> ReportLog::Starting(const std::string &prefix)
{
	std::vector<std::string> found;
	for (const std::string &text : Texts()) {
		if (text.compare(0, prefix.size(), prefix) == 0)
			found.push_back(text);
	}
	return found;
}

FactoryHarness::FactoryHarness(int maxSession)
{
	// The main loop's timers run on the test clock; nothing else reads it.
	SetDefaultClock(&clock);
	m_main.reset(new CReactorThread());
	SetDefaultClock(nullptr);
	factory = new CTestSessionFactory(m_main->GetReactor(), maxSession);
}

FactoryHarness::~FactoryHarness()
{
	// The connecter thread first (it may wait for the main loop), then the sessions, which
	// delete themselves on the main loop, then the loop; the factory once nothing runs.
	factory->Stop();
	WaitFor([] { return CMarkedSession::live.load() == 0; });
	m_main->Stop();
	delete factory;
	m_main.reset();
}

void FactoryHarness::Advance(unsigned long long ms)
{
	clock.Advance(ms);
	unsigned int target = static_cast<unsigned int>(clock.GetMonotonicMs());
	// A pass refreshes the clock and fires due timers before it delivers events, so once an
	// event sees the new time the timers due by then have run.
	WaitFor([&] {
		return Read<unsigned int>([&] { return m_main->GetReactor()->GetClockTimestamp(); }) == target;
	});
}

std::string Tcp(int port)
{
	return "tcp://127.0.0.1:" + std::to_string(port);
}

int ConnectLoopback(int port)
{
	int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
	sockaddr_in a{};
	a.sin_family = AF_INET;
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	a.sin_port = htons(static_cast<uint16_t>(port));
	if (connect(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
		close(fd);
		return -1;
	}
	return fd;
}

bool PeerClosed(int fd, int waitMs)
{
	pollfd p{fd, POLLIN, 0};
	char c;
	return poll(&p, 1, waitMs) > 0 && recv(fd, &c, 1, MSG_DONTWAIT) == 0;
}
