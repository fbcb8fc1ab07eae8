// Runs a session factory against loopback peers: a main reactor on its own thread with a
// clock the test moves, a factory whose sessions count themselves and that records what it
// is told, the factory's reports through the event monitor, and loopback helpers.
#ifndef ORVEX_TESTS_CHANNELPROTOCOL_SESSIONFACTORYHARNESS_H
#define ORVEX_TESTS_CHANNELPROTOCOL_SESSIONFACTORYHARNESS_H

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channelprotocol/Session.h"
#include "channelprotocol/SessionFactory.h"
#include "support/ManualClock.h"
#include "support/ReactorThread.h"
#include "support/RecordingProbeLogger.h"

class CMarkedSession : public CSession
{
public:
	CMarkedSession(CReactor *reactor, CChannel *channel, unsigned int sessionMark)
		: CSession(reactor, channel, 4096), mark(sessionMark)
	{
		live++;
	}
	~CMarkedSession() override { live--; }

	unsigned int mark;
	static std::atomic<int> live;
};

// Everything but the counters is read and written on the main reactor's thread.
class CTestSessionFactory : public CSessionFactory
{
public:
	CTestSessionFactory(CReactor *reactor, int maxSession) : CSessionFactory(reactor, maxSession) {}

	CSession *CreateSession(CChannel *channel, unsigned int mark) override;
	void OnSessionConnected(CSession *session) override;
	void OnSessionDisconnected(CSession *session, int reason) override;
	int HandleEvent(int eventId, unsigned int param, void *data) override;
	void OnTimer(int timerId) override;

	CConnecterManager *Manager() { return m_pConnecterManager; }
	int ListenerPort(size_t index);

	std::atomic<int> created{0};
	std::atomic<int> connected{0};
	std::atomic<int> disconnected{0};
	std::atomic<int> reconnects{0};
	std::atomic<bool> refuseNext{false};
	std::vector<unsigned int> marks;
	std::vector<unsigned int> sessionIds;
	std::vector<int> reasons;
	// Clock timestamps of the retry requests (0x41904) and of the connect steps.
	std::vector<unsigned int> reconnectTimes;
	std::vector<unsigned int> stepTimes;
};

// The factory's reports as a program sees them: the event records of the probe logger it
// installs for its lifetime, in the order they were made, from any thread.
class ReportLog
{
public:
	ReportLog();
	~ReportLog();
	// The texts of the level-5 "Connect" events; any other event shows up as unexpected.
	std::vector<std::string> Texts();
	// The texts that begin with prefix.
	std::vector<std::string> Starting(const std::string &prefix);
	size_t Count() { return Texts().size(); }

private:
	RecordingProbeLogger m_probe;
};

class FactoryHarness
{
public:
	explicit FactoryHarness(int maxSession = 1);
	~FactoryHarness();

	// Runs the function on the main reactor's thread and waits for it.
	void Run(const std::function<void()> &fn) { m_main->Run(fn); }
	// Moves the clock and waits until the main loop has seen it (and fired what fell due).
	void Advance(unsigned long long ms);
	template <class T>
	T Read(const std::function<T()> &fn)
	{
		T value{};
		Run([&] { value = fn(); });
		return value;
	}
	int Sessions() { return Read<int>([this] { return factory->GetSessionCount(); }); }

	CManualClock clock{7000000};
	std::unique_ptr<CReactorThread> m_main;
	CTestSessionFactory *factory;
};

std::string Tcp(int port);
// A blocking loopback connect; -1 on failure.
int ConnectLoopback(int port);
// True once the peer has closed the connection (within the wait).
bool PeerClosed(int fd, int waitMs = 5000);

#endif
