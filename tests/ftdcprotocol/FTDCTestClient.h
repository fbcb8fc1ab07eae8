// The client end of the end-to-end tests: one CFTDCSession connected to a location over
// TCP, on its own reactor thread, recording what reaches its package handler, its
// subscribers and its session callback. Recordings are read from the test thread.
#ifndef ORVEX_TESTS_FTDCPROTOCOL_FTDCTESTCLIENT_H
#define ORVEX_TESTS_FTDCPROTOCOL_FTDCTESTCLIENT_H

#include <string.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "channelprotocol/SessionCallback.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "ftdcprotocol/FTDCSession.h"
#include "ftdcprotocol/FTDCSessionCallback.h"
#include "ftdcprotocol/FTDCSubscriber.h"
#include "network/ServiceName.h"
#include "support/FakeFront.h"
#include "support/ReactorThread.h"
#include "tcpnetwork/TcpClient.h"

// Implements both callback interfaces, so one object receives the session's events and packages.
// Every recording is guarded by m_lock and copied out whole on read.
class CTestClient : public CSessionCallback, public CFTDCSessionCallback
{
public:
	struct TGot
	{
		TFTDCHeader header;
		std::string body;
	};

	class CSubscriber : public CFTDCSubscriber
	{
	public:
		CSubscriber(CTestClient *client, unsigned short series, int received)
			: m_pClient(client), m_series(series), m_count(received)
		{
		}
		void SetCommPhaseNo(unsigned short) override {}
		unsigned short GetSequenceSeries() override { return m_series; }
		int GetReceivedCount() override { return m_count; }
		void HandleMessage(CFTDCPackage *package) override
		{
			// Accepts only the number right after m_count; a repeated or early number is dropped
			// without counting. Accepted packages are stored under the client's lock so Got can
			// copy them from the test thread.
			if (package->m_FTDCHeader.SequenceNumber != static_cast<uint32_t>(m_count) + 1)
				return;
			m_count++;
			std::lock_guard<std::mutex> g(m_pClient->m_lock);
			got.push_back({package->m_FTDCHeader, std::string(package->Address(), package->Length())});
		}
		std::vector<TGot> Got()
		{
			std::lock_guard<std::mutex> g(m_pClient->m_lock);
			return got;
		}

	private:
		CTestClient *m_pClient;
		unsigned short m_series;
		int m_count;
		std::vector<TGot> got;
	};

	explicit CTestClient(const std::string &location)
	{
		CServiceName name(location.c_str());
		CTcpClient tcp;
		// A failed connect returns early and leaves session null, which tests check first.
		CChannel *channel = tcp.Connect(&name);
		if (channel == nullptr)
			return;
		// The lambda captures channel by reference, so this relies on Run finishing before the
		// constructor returns.
		thread.Run([&] {
			session = new CSessionProbe(this, thread.GetReactor(), channel);
			session->RegisterSessionCallback(this);
			session->RegisterPackageHandler(this);
			thread.GetReactor()->RegisterIO(session);
		});
	}
	~CTestClient()
	{
		// The thread stops first, so no callback runs during deletion. A session that already
		// deleted itself, as CSessionProbe records, is not deleted twice.
		thread.Stop();
		if (!m_deleted.load())
			delete session;
	}

	// Runs on the client's reactor thread.
	void Subscribe(unsigned short series, int received)
	{
		// The subscriber is owned by subscribers and outlives its registration, which runs on the
		// reactor thread.
		subscribers.emplace_back(new CSubscriber(this, series, received));
		CSubscriber *s = subscribers.back().get();
		thread.Run([&] { session->RegisterSubscriber(s); });
	}
	// From the calling thread, as a program thread sends.
	int Send(uint32_t tid, const std::string &body, uint32_t requestId = 0, int reserve = 1000)
	{
		// The package is built on the caller's stack. reserve leaves room for the lower headers,
		// and AllocateMax then Truncate sets the body length to body.size(). Version 12 and
		// last-in-chain match the hand-worked frames.
		CFTDCPackage package;
		package.ConstructAllocate(FTDC_PACKAGE_MAX_SIZE, reserve);
		package.PreparePackage(tid, FTDC_CHAIN_LAST, 12);
		package.AllocateMax();
		if (!body.empty())
			memcpy(package.Address(), body.data(), body.size());
		package.Truncate(static_cast<int>(body.size()));
		package.SetRequestId(requestId);
		return session->SendRequestPackage(&package);
	}

	int HandlePackage(CFTDCPackage *package, CFTDCSession *) override
	{
		std::lock_guard<std::mutex> g(m_lock);
		handled.push_back({package->m_FTDCHeader, std::string(package->Address(), package->Length())});
		return 0;
	}
	void OnSessionConnected(CSession *) override {}
	void OnSessionDisconnected(CSession *, int reason) override
	{
		std::lock_guard<std::mutex> g(m_lock);
		reasons.push_back(reason);
	}
	void OnSessionWarning(CSession *, int event, int param) override
	{
		std::lock_guard<std::mutex> g(m_lock);
		warnings.push_back({event, param});
	}

	std::vector<TGot> Handled()
	{
		std::lock_guard<std::mutex> g(m_lock);
		return handled;
	}
	std::vector<int> Reasons()
	{
		std::lock_guard<std::mutex> g(m_lock);
		return reasons;
	}
	std::vector<std::pair<int, int>> Warnings()
	{
		std::lock_guard<std::mutex> g(m_lock);
		return warnings;
	}
	bool Deleted() const { return m_deleted.load(); }

	CReactorThread thread;
	CFTDCSession *session = nullptr;
	std::vector<std::unique_ptr<CSubscriber>> subscribers;

private:
	// Its destructor sets m_deleted, so CTestClient can tell whether the session ended itself.
	class CSessionProbe : public CFTDCSession
	{
	public:
		CSessionProbe(CTestClient *client, CReactor *reactor, CChannel *channel)
			: CFTDCSession(reactor, channel), m_pClient(client)
		{
		}
		~CSessionProbe() override { m_pClient->m_deleted = true; }

	private:
		CTestClient *m_pClient;
	};

	std::mutex m_lock;
	// Atomic because it is set where the session is destroyed and read from the test thread
	// without m_lock.
	std::atomic<bool> m_deleted{false};
	std::vector<TGot> handled;
	std::vector<int> reasons;
	std::vector<std::pair<int, int>> warnings;
};

#endif
