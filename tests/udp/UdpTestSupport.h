// Shared pieces of the datagram-stack tests: a clock the test moves (read from any thread),
// a reactor whose passes the test runs by hand, a channel with scripted results, a layer
// that records what reaches it, and a wait helper for the threaded tests.
#ifndef ORVEX_TESTS_UDP_UDPTESTSUPPORT_H
#define ORVEX_TESTS_UDP_UDPTESTSUPPORT_H

#include <string.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "channelprotocol/Protocol.h"
#include "datastruct/Package.h"
#include "event/Clock.h"
#include "event/SelectReactor.h"
#include "network/Channel.h"
#include "utility/TestHooks.h"

class CTestClock : public CClock
{
public:
	unsigned long long GetMonotonicMs() override { return ms.load(); }
	std::atomic<unsigned long long> ms{1000000000ULL};
};

// Installs a test clock as the default for everything built while it lives.
class CClockScope
{
public:
	explicit CClockScope(CTestClock *clock) { SetDefaultClock(clock); }
	~CClockScope() { SetDefaultClock(nullptr); }
};

// A reactor on the test clock whose passes the test runs itself, on the test's thread.
class CHandReactor : public CSelectReactor
{
public:
	explicit CHandReactor(CTestClock *clock) : m_pClock(clock) {}
	// Moves the clock, then runs what became due.
	void Advance(unsigned long long ms)
	{
		m_pClock->ms += ms;
		RefreshClock();
		CheckTimer();
		DispatchEvents();
	}
	// One pass over the descriptors.
	void Pass() { DispatchIOs(); }

private:
	CTestClock *m_pClock;
};

// Polls a condition for up to waitMs of real time.
inline bool WaitUntil(const std::function<bool()> &done, int waitMs = 3000)
{
	auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
	while (!done()) {
		if (std::chrono::steady_clock::now() > end)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	}
	return true;
}

// Top of a test stack: keeps the windows routed to it.
class CRecordLayer : public CProtocol
{
public:
	explicit CRecordLayer(CReactor *reactor) : CProtocol(reactor, 0, nullptr, nullptr) {}
	int HandlePackage(CPackage *package, CProtocol *) override
	{
		windows.emplace_back(package->Address(), package->Length());
		return 0;
	}
	std::vector<std::string> windows;
};

// A datagram channel whose reads hand out scripted datagrams (a failure where marked) and
// whose writes return writeResult (the length when it is INT_MAX).
class CScriptChannel : public CChannel
{
public:
	CScriptChannel() : CChannel(CHANNEL_TYPE_PTOPUDP, 77) {}
	~CScriptChannel() override
	{
		if (deleted != nullptr)
			*deleted = true;
	}
	void AddRead(const std::string &bytes) { reads.push_back(bytes); }
	void AddReadFailure() { reads.push_back(std::string("\0fail", 5)); }

	std::vector<std::string> reads;
	size_t next = 0;
	std::vector<std::string> written;
	int writeResult = 1 << 30;
	bool *deleted = nullptr;

protected:
	int ReadImp(int size, char *buffer) override
	{
		if (next >= reads.size())
			return 0;
		std::string &r = reads[next++];
		if (r == std::string("\0fail", 5))
			return -1;
		int n = static_cast<int>(r.size()) < size ? static_cast<int>(r.size()) : size;
		memcpy(buffer, r.data(), n);
		return n;
	}
	int WriteImp(int length, char *data) override
	{
		if (writeResult >= length) {
			written.emplace_back(data, length);
			return length;
		}
		return writeResult;
	}
	bool AvailableImp() override { return true; }
	bool DisconnectImp() override { return false; }
	bool CheckConnectionImp() override { return true; }
};

#endif
