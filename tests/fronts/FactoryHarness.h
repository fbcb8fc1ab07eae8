// Runs an API session factory against loopback fronts: a main reactor on its own thread
// with a clock the test moves, a factory whose sessions count themselves, and a way to
// run code on the main reactor's thread.
#ifndef ORVEX_TESTS_FRONTS_FACTORYHARNESS_H
#define ORVEX_TESTS_FRONTS_FACTORYHARNESS_H

#include <atomic>
#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "channelprotocol/Session.h"
#include "event/Clock.h"
#include "event/EventHandler.h"
#include "event/SelectReactor.h"
#include "channelprotocol/APISessionFactory.h"
#include "nsprotocol/NsSessionFactory.h"
#include "utility/TestHooks.h"

class AtomicClock : public CClock
{
public:
	unsigned long long GetMonotonicMs() override { return m_now.load(); }
	void Advance(unsigned long long ms) { m_now.fetch_add(ms); }

private:
	std::atomic<unsigned long long> m_now{5000000};
};

// Polls a condition; for waiting on other threads, never for timing.
inline bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = 5000)
{
	auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	while (!condition()) {
		if (std::chrono::steady_clock::now() > until)
			return false;
		std::this_thread::sleep_for(std::chrono::microseconds(300));
	}
	return true;
}

// Runs a function on its reactor's thread and waits for it.
class CRunner : public CEventHandler
{
public:
	explicit CRunner(CReactor *reactor) : CEventHandler(reactor) {}
	void Run(const std::function<void()> &f) { SendEvent(0x7001, 0, const_cast<std::function<void()> *>(&f)); }
	int HandleEvent(int, unsigned int, void *data) override
	{
		(*static_cast<const std::function<void()> *>(data))();
		return 0;
	}
};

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
		return CNsSessionFactory::HandleEvent(eventId, param, data);
	}
	std::vector<std::string> Fronts()
	{
		std::lock_guard<std::mutex> g(lock);
		return fronts;
	}

	std::atomic<int> created{0};
	std::atomic<int> connected{0};
	std::atomic<int> failures{0};
	std::mutex lock; // guards fronts
	std::vector<std::string> fronts;
};

// The main reactor, started, with the test clock; the factory is built on it.
template <class F>
class BasicHarness
{
public:
	explicit BasicHarness(int maxSession = 1)
	{
		SetDefaultClock(&clock);
		reactor = new CSelectReactor();
		SetDefaultClock(nullptr);
		factory = new F(reactor, maxSession);
		runner = new CRunner(reactor);
		reactor->Create();
	}
	~BasicHarness()
	{
		factory->Stop();
		// Sessions delete themselves by posted events, which go before these.
		runner->Run([] {});
		runner->Run([] {});
		WaitUntil([] { return CCountedSession::live.load() == 0; });
		reactor->Stop(0);
		reactor->Join();
		delete runner;
		delete factory;
		delete reactor;
	}
	// The factory's session count, read on the main thread.
	int Sessions()
	{
		int n = 0;
		runner->Run([&] { n = factory->GetSessionCount(); });
		return n;
	}
	// Moves the test clock and lets the main loop see it.
	void Advance(unsigned long long ms)
	{
		clock.Advance(ms);
		runner->Run([] {});
		runner->Run([] {});
	}

	AtomicClock clock;
	CSelectReactor *reactor;
	F *factory;
	CRunner *runner;
};

typedef BasicHarness<CTestAPIFactory> FactoryHarness;
typedef BasicHarness<CTestNsFactory> NsHarness;

#endif
