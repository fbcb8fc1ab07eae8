/*
 * Runs a fake front server on its own reactor thread, accepting TCP connections on loopback once
 * Listen is called. Each accepted channel gets an FTDC session stored in a connection slot under
 * m_lock; packages arriving directly or through a subscription are recorded in m_received and
 * passed to an optional hook. Test-thread methods run their actions on the front thread through
 * Run and look the session up by connection index, doing nothing when it is gone. Sessions report
 * disconnection through Ended and destruction through Deleted, so a slot never keeps a freed
 * session, and every change wakes waiters on m_changed.
 */
#include "support/FakeFront.h"

#include <string.h>
#include <sys/socket.h>

#include <chrono>

#include "channelprotocol/ChannelProtocol.h"
#include "channelprotocol/SessionCallback.h"
#include "datastruct/CachedFlow.h"
#include "ftdcprotocol/FTDCSession.h"
#include "ftdcprotocol/FTDCSessionCallback.h"
#include "ftdcprotocol/FTDCSubscriber.h"
#include "network/Channel.h"
#include "network/ListenCtrl.h"
#include "network/ServiceName.h"
#include "tcpnetwork/TcpServer.h"
#include "xmpprotocol/XMPProtocol.h"

// A session that tells the front when it is gone, so the front never touches it after.
class CFakeFront::CFrontSession : public CFTDCSession
{
public:
	// The connection number is the index of its slot in m_connections, fixed when the channel is
	// accepted.
	CFrontSession(CFakeFront *front, int connection, CReactor *reactor, CChannel *channel)
		: CFTDCSession(reactor, channel), m_pFront(front), m_nConnection(connection)
	{
	}
	// Clears the slot, so later lookups for this connection find null instead of a freed session.
	~CFrontSession() override { m_pFront->Deleted(m_nConnection); }
	int GetConnection() const { return m_nConnection; }

private:
	CFakeFront *m_pFront;
	int m_nConnection;
};

class CFakeFront::CFrontListener : public CListenCtrl
{
public:
	CFrontListener(CFakeFront *front, CReactor *reactor, CServerBase *server)
		: CListenCtrl(reactor, server), m_pFront(front)
	{
	}
	// Each accepted channel becomes a new session; the result is always 0.
	int OnConnected(CChannel *channel) override
	{
		m_pFront->Accepted(channel);
		return 0;
	}

private:
	CFakeFront *m_pFront;
};

class CFakeFront::CFrontCallbacks : public CSessionCallback, public CFTDCSessionCallback
{
public:
	explicit CFrontCallbacks(CFakeFront *front) : m_pFront(front) {}
	void OnSessionConnected(CSession *) override {}
	void OnSessionDisconnected(CSession *session, int reason) override
	{
		// The cast holds because every session given these callbacks is built by Accepted as a
		// CFrontSession.
		m_pFront->Ended(static_cast<CFrontSession *>(session)->GetConnection(), reason);
	}
	void OnSessionWarning(CSession *, int, int) override {}
	int HandlePackage(CFTDCPackage *package, CFTDCSession *session) override
	{
		// Packages reaching this handler are direct ones, so they are recorded with subscribed
		// false.
		m_pFront->Record(static_cast<CFrontSession *>(session)->GetConnection(), package, false);
		return 0;
	}

private:
	CFakeFront *m_pFront;
};

class CFakeFront::CFrontSubscriber : public CFTDCSubscriber
{
public:
	CFrontSubscriber(CFakeFront *front, int connection, uint16_t series)
		: m_pFront(front), m_nConnection(connection), m_nSeries(series), m_nCount(0)
	{
	}
	void SetCommPhaseNo(unsigned short) override {}
	unsigned short GetSequenceSeries() override { return m_nSeries; }
	int GetReceivedCount() override { return m_nCount; }
	void HandleMessage(CFTDCPackage *package) override
	{
		// Only the next number in order is taken: with two received, only sequence number 3 is
		// recorded; repeats and gaps are dropped and leave the count unchanged.
		if (package->m_FTDCHeader.SequenceNumber != static_cast<uint32_t>(m_nCount) + 1)
			return;
		m_nCount++;
		m_pFront->Record(m_nConnection, package, true);
	}

private:
	CFakeFront *m_pFront;
	int m_nConnection;
	uint16_t m_nSeries;
	int m_nCount;
};

// The listener is built on the front thread but not registered until Listen, so no connection is
// accepted before the test asks; GetLocalPort gives the port actually bound, which GetLocation
// reports.
CFakeFront::CFakeFront(int port) : m_pListener(nullptr), m_callbacks(new CFrontCallbacks(this)), m_nPort(0)
{
	m_thread.Run([this, port] {
		CServiceName name(("tcp://127.0.0.1:" + std::to_string(port)).c_str());
		CTcpServer *server = new CTcpServer(&name);
		m_nPort = server->GetLocalPort();
		m_pListener = new CFrontListener(this, m_thread.GetReactor(), server);
	});
}

void CFakeFront::Listen()
{
	m_thread.Run([this] {
		// Later calls do nothing, so the listener is registered once.
		if (m_bListening)
			return;
		m_bListening = true;
		m_thread.GetReactor()->RegisterIO(m_pListener);
	});
}

CFakeFront::~CFakeFront()
{
	// The loop is stopped before sessions are deleted, so no session is in use by the loop thread
	// while it is destroyed.
	m_thread.Stop();
	// The loop has ended: sessions awaiting their self-delete are deleted here, with the
	// open ones. Each destructor calls Deleted, which clears its slot.
	for (size_t i = 0; i < m_connections.size(); i++) {
		CFrontSession *session = m_connections[i].session;
		if (session != nullptr)
			delete session;
	}
	delete m_pListener;
}

std::string CFakeFront::GetLocation() const
{
	return "tcp://127.0.0.1:" + std::to_string(m_nPort);
}

// The slot is reserved first so its index is known when the session is built; until the pointer is
// stored the slot holds null and lookups return null.
void CFakeFront::Accepted(CChannel *channel)
{
	int connection;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		connection = static_cast<int>(m_connections.size());
		m_connections.emplace_back();
	}
	CFrontSession *session = new CFrontSession(this, connection, m_thread.GetReactor(), channel);
	session->RegisterSessionCallback(m_callbacks.get());
	session->RegisterPackageHandler(m_callbacks.get());
	{
		std::lock_guard<std::mutex> guard(m_lock);
		m_connections[connection].session = session;
	}
	// Registered with the reactor only after the slot holds the session, so any callback from the
	// session finds its slot filled.
	m_thread.GetReactor()->RegisterIO(session);
	m_changed.notify_all();
}

void CFakeFront::Record(int connection, CFTDCPackage *package, bool subscribed)
{
	TFrontPackage record;
	record.connection = connection;
	record.header = package->m_FTDCHeader;
	record.body.assign(package->Address(), package->Length());
	record.subscribed = subscribed;
	// The hook is copied under the lock and called outside it, so a hook may call front methods
	// that take m_lock; m_nHookCalls counts running hook calls for OnPackage to wait on.
	std::function<void(CFakeFront &, const TFrontPackage &)> hook;
	{
		std::lock_guard<std::mutex> guard(m_lock);
		m_received.push_back(record);
		hook = m_hook;
		if (hook)
			m_nHookCalls++;
	}
	m_changed.notify_all();
	if (!hook)
		return;
	hook(*this, record);
	{
		std::lock_guard<std::mutex> guard(m_lock);
		m_nHookCalls--;
	}
	m_changed.notify_all();
}

void CFakeFront::Ended(int connection, int reason)
{
	{
		std::lock_guard<std::mutex> guard(m_lock);
		// The session pointer stays in the slot until Deleted; only the open flag and reason
		// change here.
		m_connections[connection].open = false;
		m_connections[connection].reason = reason;
	}
	m_changed.notify_all();
}

void CFakeFront::Deleted(int connection)
{
	std::lock_guard<std::mutex> guard(m_lock);
	m_connections[connection].session = nullptr;
	m_connections[connection].open = false;
	// Runs from the session destructor, dropping the slot's subscribers along with the session.
	m_connections[connection].subscribers.clear();
}

CFTDCSession *CFakeFront::GetSessionOnFrontThread(int connection)
{
	std::lock_guard<std::mutex> guard(m_lock);
	if (connection < 0 || connection >= static_cast<int>(m_connections.size()))
		return nullptr;
	CFrontSession *session = m_connections[connection].session;
	// Returns null for an index out of range, a session already deleted or one already
	// disconnected, so callers need no other checks.
	if (session == nullptr || session->IsDisconnected())
		return nullptr;
	return session;
}

int CFakeFront::GetConnectionCount()
{
	std::lock_guard<std::mutex> guard(m_lock);
	return static_cast<int>(m_connections.size());
}

bool CFakeFront::WaitForConnections(int count, int timeoutMs)
{
	// Counts every accepted connection, closed ones included, because slots are never removed.
	return WaitUntil([&] { return GetConnectionCount() >= count; }, timeoutMs);
}

bool CFakeFront::IsConnected(int connection)
{
	std::lock_guard<std::mutex> guard(m_lock);
	return connection >= 0 && connection < static_cast<int>(m_connections.size()) &&
	       m_connections[connection].open;
}

int CFakeFront::WaitForDisconnect(int connection, int timeoutMs)
{
	// Also waits for the slot to exist, so a connection not yet accepted is not taken as
	// disconnected; the result is the stored reason, or -1 on time-out.
	if (!WaitUntil([&] { return GetConnectionCount() > connection && !IsConnected(connection); },
		       timeoutMs))
		return -1;
	std::lock_guard<std::mutex> guard(m_lock);
	return m_connections[connection].reason;
}

int CFakeFront::SendPackage(int connection, uint32_t tid, const std::string &body, uint16_t series,
			    uint32_t sequenceNumber, uint32_t requestId)
{
	// An oversized body is refused before any work on the front thread.
	if (body.size() > static_cast<size_t>(FTDC_PACKAGE_MAX_SIZE))
		return -1;
	// Stays -1 when the connection has no live session.
	int result = -1;
	Run([&] {
		CFTDCSession *session = GetSessionOnFrontThread(connection);
		if (session == nullptr)
			return;
		std::unique_ptr<CFTDCPackage> package(session->CreatePackage());
		package->PreparePackage(tid, FTDC_CHAIN_LAST, 12);
		package->AllocateMax();
		if (!body.empty())
			memcpy(package->Address(), body.data(), body.size());
		package->Truncate(static_cast<int>(body.size()));
		package->m_FTDCHeader.SequenceSeries = series;
		package->m_FTDCHeader.SequenceNumber = sequenceNumber;
		package->m_FTDCHeader.RequestId = requestId;
		// The package is freed by unique_ptr when the lambda ends, after the send.
		result = session->SendRequestPackage(package.get());
	});
	return result;
}

int CFakeFront::SendRaw(int connection, const std::string &bytes)
{
	int result = -1;
	Run([&] {
		CFTDCSession *session = GetSessionOnFrontThread(connection);
		if (session == nullptr)
			return;
		// Raw bytes skip FTDC framing and go straight to the session's protocol, under the
		// session's send lock so they cannot interleave with the session's own sends.
		CPackage raw;
		raw.ConstructAllocate(static_cast<int>(bytes.size()), 0);
		raw.Allocate(static_cast<int>(bytes.size()));
		if (!bytes.empty())
			memcpy(raw.Address(), bytes.data(), bytes.size());
		session->GetSendLock()->Lock();
		result = session->GetProtocol()->Push(&raw, nullptr);
		session->GetSendLock()->UnLock();
	});
	return result;
}

void CFakeFront::SetCompressMethod(int connection, unsigned char method)
{
	Run([&] {
		CFTDCSession *session = GetSessionOnFrontThread(connection);
		if (session != nullptr)
			session->SetCompressMethod(method);
	});
}

CCachedFlow *CFakeFront::GetFlow(uint16_t series)
{
	std::lock_guard<std::mutex> guard(m_lock);
	// One flow per series, made on first use and kept for the front's lifetime.
	std::unique_ptr<CCachedFlow> &flow = m_flows[series];
	if (!flow)
		flow.reset(new CCachedFlow(false, 0, 1 << 16));
	return flow.get();
}

int CFakeFront::AppendToFlow(uint16_t series, uint32_t tid, const std::string &body, uint32_t requestId)
{
	if (body.size() > static_cast<size_t>(FTDC_PACKAGE_MAX_SIZE))
		return -1;
	CFTDCPackage package;
	package.ConstructAllocate(FTDC_PACKAGE_MAX_SIZE, FTDC_HEADER_LENGTH);
	package.PreparePackage(tid, FTDC_CHAIN_LAST, 12);
	package.AllocateMax();
	if (!body.empty())
		memcpy(package.Address(), body.data(), body.size());
	package.Truncate(static_cast<int>(body.size()));
	package.m_FTDCHeader.RequestId = requestId;
	package.MakePackage();
	return GetFlow(series)->Append(package.Address(), package.Length());
}

void CFakeFront::Publish(int connection, uint16_t series, int start)
{
	Publish(connection, GetFlow(series), series, start);
}

void CFakeFront::Publish(int connection, CReadOnlyFlow *flow, uint16_t series, int start)
{
	Run([&] {
		CFTDCSession *session = GetSessionOnFrontThread(connection);
		if (session != nullptr)
			session->Publish(flow, series, start);
	});
}

void CFakeFront::Subscribe(int connection, uint16_t series)
{
	Run([&] {
		CFTDCSession *session = GetSessionOnFrontThread(connection);
		if (session == nullptr)
			return;
		// Kept in the slot's list until Deleted clears it, and registered with the session so that
		// packages of its series reach HandleMessage.
		CFrontSubscriber *subscriber = new CFrontSubscriber(this, connection, series);
		{
			std::lock_guard<std::mutex> guard(m_lock);
			m_connections[connection].subscribers.emplace_back(subscriber);
		}
		session->RegisterSubscriber(subscriber);
	});
}

void CFakeFront::OnPackage(std::function<void(CFakeFront &, const TFrontPackage &)> hook)
{
	// After the swap, waits until no hook call is running; since the copy and the counter change
	// share the lock, no call of the old hook can start or still run once this returns.
	std::unique_lock<std::mutex> guard(m_lock);
	m_hook = std::move(hook);
	// On the front's thread the running call is the caller itself.
	if (!m_thread.GetReactor()->IsCurrentThread())
		m_changed.wait(guard, [this] { return m_nHookCalls == 0; });
}

void CFakeFront::Drop(int connection)
{
	Run([&] {
		CFTDCSession *session = GetSessionOnFrontThread(connection);
		// Reason 0 marks an ordinary close.
		if (session != nullptr)
			session->Disconnect(0);
	});
}

void CFakeFront::Reset(int connection)
{
	Run([&] {
		CFTDCSession *session = GetSessionOnFrontThread(connection);
		if (session == nullptr)
			return;
		// Linger 0: the close sends RST instead of FIN.
		struct linger hard = {1, 0};
		// Set before the disconnect so that the socket close uses the zero linger.
		setsockopt(session->GetChannel()->GetId(), SOL_SOCKET, SO_LINGER, &hard, sizeof(hard));
		session->Disconnect(FAKE_FRONT_RESET);
	});
}

void CFakeFront::Stall(int connection, bool stalled)
{
	Run([&] {
		CFTDCSession *session = GetSessionOnFrontThread(connection);
		if (session == nullptr)
			return;
		// A stalled session neither reads nor sends heartbeats, so the client sees a silent peer;
		// false resumes both.
		session->SuspendRead(stalled);
		session->GetXMPProtocol()->EnableHeartbeat(!stalled);
	});
}

std::vector<TFrontPackage> CFakeFront::Received()
{
	std::lock_guard<std::mutex> guard(m_lock);
	// Returns a copy taken under the lock, so the caller can inspect it while packages keep
	// arriving.
	return m_received;
}

size_t CFakeFront::ReceivedCount()
{
	std::lock_guard<std::mutex> guard(m_lock);
	return m_received.size();
}

bool CFakeFront::WaitForPackages(size_t count, int timeoutMs)
{
	return WaitUntil([&] { return ReceivedCount() >= count; }, timeoutMs);
}

bool CFakeFront::WaitUntil(const std::function<bool()> &condition, int timeoutMs)
{
	auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
	for (;;) {
		// The condition is checked without m_lock, since the getters it calls take the lock
		// themselves.
		if (condition())
			return true;
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		// The condition may depend on things the front does not record (the client's
		// state), so the wait is also cut short every few milliseconds.
		std::unique_lock<std::mutex> guard(m_lock);
		// Wakes on any recorded change or after 2 ms, whichever comes first.
		m_changed.wait_for(guard, std::chrono::milliseconds(2));
	}
}
