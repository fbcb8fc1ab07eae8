// Runs an API session factory against loopback fronts: a main reactor on its own thread
// with a clock the test moves, and a factory whose sessions count themselves.
#ifndef ORVEX_TESTS_SUPPORT_FACTORYHARNESS_H
#define ORVEX_TESTS_SUPPORT_FACTORYHARNESS_H

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "channelprotocol/Session.h"
#include "event/SelectReactor.h"
#include "channelprotocol/APISessionFactory.h"
#include "nsprotocol/NsSessionFactory.h"
#include "support/ManualClock.h"
#include "support/ReactorThread.h"
#include "support/WaitFor.h"

class CCountedSession : public CSession
{
public:
	CCountedSession(CReactor *reactor, CChannel *channel) : CSession(reactor, channel, 4096) { live++; }
	~CCountedSession() override { live--; }
	static std::atomic<int> live;
};

class CTestAPIFactory : public CAPISessionFactory
{
public:
	CTestAPIFactory(CReactor *reactor, int maxSession) : CAPISessionFactory(reactor, maxSession) {}

	CSession *CreateSession(CChannel *channel, bool) override
	{
		created++;
		if (refuseNext.exchange(false))
			return nullptr;
		return new CCountedSession(m_pReactor, channel);
	}
	void OnSessionConnected(CSession *session) override
	{
		CAPISessionFactory::OnSessionConnected(session);
		last = session;
		connected++;
	}
	void OnSessionDisconnected(CSession *session, int reason) override
	{
		disconnected++;
		lastReason = reason;
		if (last == session)
			last = nullptr;
		CAPISessionFactory::OnSessionDisconnected(session, reason);
	}
	int HandleEvent(int eventId, unsigned int param, void *data) override
	{
		if (eventId == EVENT_API_CONNECT_FAILED && param == 0)
			failures++;
		return CAPISessionFactory::HandleEvent(eventId, param, data);
	}

	std::atomic<int> created{0};
	std::atomic<int> connected{0};
	std::atomic<int> disconnected{0};
	std::atomic<int> failures{0};
	std::atomic<int> lastReason{0};
	std::atomic<bool> refuseNext{false};
	CSession *last = nullptr; // main thread
};

// Counts what the name-server factory does; registers only loopback fronts, so that no
// reply can send a test off the machine.
class CTestNsFactory : public CNsSessionFactory
{
public:
	CTestNsFactory(CReactor *reactor, int maxSession) : CNsSessionFactory(reactor, maxSession) {}

	CSession *CreateSession(CChannel *channel, bool) override
	{
		created++;
		return new CCountedSession(m_pReactor, channel);
	}
	void OnSessionConnected(CSession *session) override
	{
		CNsSessionFactory::OnSessionConnected(session);
		connected++;
	}
	void RegisterFront(const char *location) override
	{
		{
			std::lock_guard<std::mutex> g(lock);
			fronts.push_back(location);
		}
		std::string text = location;
		size_t host = text.find("://");
		if (host != std::string::npos && text.compare(host + 3, 4, "127.") == 0)
			RegisterConnecter(location);
	}
	int HandleEvent(int eventId, unsigned int param, void *data) override
	{
		if (eventId == EVENT_API_CONNECT_FAILED && param == 0)
			failures++;
		bool nsPhase = IsNameServerPhase();
		int result = CNsSessionFactory::HandleEvent(eventId, param, data);
		// Counted after the factory has armed the reply time-out for the new exchange.
		if (eventId == EVENT_API_NEW_CHANNEL && nsPhase && result == API_CHANNEL_TAKEN)
			nameServerSessions++;
		return result;
	}
	std::vector<std::string> Fronts()
	{
		std::lock_guard<std::mutex> g(lock);
		return fronts;
	}

	std::atomic<int> created{0};
	std::atomic<int> connected{0};
	std::atomic<int> failures{0};
	std::atomic<int> nameServerSessions{0}; // exchanges the main thread has taken up
	std::mutex lock; // guards fronts
	std::vector<std::string> fronts;
};

// The main reactor, started, with the test clock; the factory is built on it.
template <class F>
class BasicHarness
{
public:
	explicit BasicHarness(int maxSession = 1) : thread(&clock), reactor(thread.GetReactor())
	{
		// On the loop's thread: the loop runs already.
		thread.Run([&] { factory = new F(reactor, maxSession); });
	}
	~BasicHarness()
	{
		factory->Stop();
		// Sessions delete themselves by posted events, which go before these.
		thread.Run([] {});
		thread.Run([] {});
		WaitFor([] { return CCountedSession::live.load() == 0; });
		thread.Stop();
		delete factory;
	}
	// The factory's session count, read on the main thread.
	int Sessions()
	{
		int n = 0;
		thread.Run([&] { n = factory->GetSessionCount(); });
		return n;
	}
	// Moves the test clock and lets the main loop see it.
	void Advance(unsigned long long ms)
	{
		clock.Advance(ms);
		thread.Run([] {});
		thread.Run([] {});
	}

	CManualClock clock{5000000};
	CReactorThread thread;
	CSelectReactor *reactor;
	F *factory = nullptr;
};

typedef BasicHarness<CTestAPIFactory> FactoryHarness;
typedef BasicHarness<CTestNsFactory> NsHarness;

#endif
