// A front for end-to-end tests, listening on 127.0.0.1 (ephemeral port) inside the test
// process. Each accepted connection gets the library's own CFTDCSession on the front's
// reactor thread, so it speaks XMP, compression and FTDC both ways. Connections are
// numbered 0, 1, 2... in the order they were accepted.
//
// Scripting, from the test's thread (every call is thread-safe):
//   CFakeFront front;                                   // port bound, nothing accepted yet
//   front.Listen();                                     // (a CFrontConversation calls it)
//   ... connect a client to front.GetLocation() ...
//   ASSERT_TRUE(front.WaitForConnections(1));
//   front.SendPackage(0, 0x3001, body);                 // direct answer, series 0
//   front.SendPackage(0, tid, body, 2, 1);              // private series, number 1
//   front.AppendToFlow(3, tid, body);                   // the front's public flow ...
//   front.Publish(0, 3, 0);                             // ... published from message 0
//   front.SendRaw(0, FTDCWire::Frame(header, body));    // any bytes, malformed ones too
//   ASSERT_TRUE(front.WaitForPackages(5));              // instead of sleeping
//   auto got = front.Received();                        // everything, in arrival order
//   front.Drop(0); front.Reset(0); front.Stall(0, true);
// Received packages (all series unless Subscribe took one) are recorded with their header
// and body; OnPackage installs a script hook that answers them on the front's thread.
// Later conversations (handshake, login, trading) add hooks or helpers on top of these.
#ifndef ORVEX_TESTS_SUPPORT_FAKEFRONT_H
#define ORVEX_TESTS_SUPPORT_FAKEFRONT_H

#include <stdint.h>

#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "ftdcprotocol/FTDCPackage.h"
#include "support/ReactorThread.h"

class CCachedFlow;
class CChannel;
class CFTDCSession;
class CReadOnlyFlow;

// One package as the front received it.
struct TFrontPackage
{
	int connection;
	TFTDCHeader header;
	std::string body;
	// True when it came through a subscription (in order), false through the handler.
	bool subscribed;
};

// Reason the front gives its own connection when Reset ends it.
const int FAKE_FRONT_RESET = 0x7F01;

class CFakeFront
{
public:
	static const int DEFAULT_WAIT_MS = 5000;

	// Binds the port given, or an ephemeral one, and listens; connections wait in the
	// listen queue until Listen, so that a hook installed before it answers a client's
	// first package, whenever the client came.
	explicit CFakeFront(int port = 0);
	// Stops the front's thread, then closes every connection still open.
	~CFakeFront();
	CFakeFront(const CFakeFront &) = delete;
	CFakeFront &operator=(const CFakeFront &) = delete;

	// Starts accepting connections; later calls do nothing.
	void Listen();

	int GetPort() const { return m_nPort; }
	// "tcp://127.0.0.1:<port>"
	std::string GetLocation() const;

	// Connections.
	int GetConnectionCount();
	bool WaitForConnections(int count, int timeoutMs = DEFAULT_WAIT_MS);
	bool IsConnected(int connection);
	// The reason the connection ended with (a peer close is 0x1001), or -1 while open or
	// when the time runs out.
	int WaitForDisconnect(int connection, int timeoutMs = DEFAULT_WAIT_MS);

	// Sending. Packages go through the connection's session (series and number as given);
	// raw bytes bypass every layer. -1 when the connection is gone.
	int SendPackage(int connection, uint32_t tid, const std::string &body, uint16_t series = 0,
			uint32_t sequenceNumber = 0, uint32_t requestId = 0);
	int SendRaw(int connection, const std::string &bytes);
	// From now on the connection's packages go out zero-run coded when shorter.
	void SetCompressMethod(int connection, unsigned char method);

	// The front's own flow of a series (created on first use), whole packages per message.
	CCachedFlow *GetFlow(uint16_t series);
	// Appends a package (header and body) to the front's flow; its message number.
	int AppendToFlow(uint16_t series, uint32_t tid, const std::string &body, uint32_t requestId = 0);
	// Publishes the front's flow of the series, or the given flow, from message start.
	void Publish(int connection, uint16_t series, int start);
	void Publish(int connection, CReadOnlyFlow *flow, uint16_t series, int start);

	// Receiving: the series' packages reach the recorder only in order (1, 2, 3...).
	void Subscribe(int connection, uint16_t series);
	// Called on the front's thread for each package recorded, after recording it. Replacing
	// the hook (nullptr removes it) waits for a call of the old one still running, so its
	// owner may go once this returns.
	void OnPackage(std::function<void(CFakeFront &front, const TFrontPackage &package)> hook);

	// Connection control: orderly close (what is queued goes first), reset (RST), or a
	// stall (no reading, no heartbeats) until Stall(connection, false).
	void Drop(int connection);
	void Reset(int connection);
	void Stall(int connection, bool stalled);

	// Observation.
	std::vector<TFrontPackage> Received();
	size_t ReceivedCount();
	bool WaitForPackages(size_t count, int timeoutMs = DEFAULT_WAIT_MS);
	// Polls the condition (on the caller's thread) until it holds or the time runs out;
	// wakes at once when the front records something.
	bool WaitUntil(const std::function<bool()> &condition, int timeoutMs = DEFAULT_WAIT_MS);

	// Runs code on the front's thread; the session may be null once the connection ended.
	void Run(const std::function<void()> &fn) { m_thread.Run(fn); }
	CFTDCSession *GetSessionOnFrontThread(int connection);

private:
	class CFrontSession;
	class CFrontListener;
	class CFrontCallbacks;
	class CFrontSubscriber;
	friend class CFrontSession;
	friend class CFrontListener;
	friend class CFrontCallbacks;
	friend class CFrontSubscriber;

	struct TConnection
	{
		CFrontSession *session = nullptr; // null once deleted
		bool open = true;
		int reason = -1;
		std::vector<std::unique_ptr<CFrontSubscriber>> subscribers;
	};

	// Front thread.
	void Accepted(CChannel *channel);
	void Record(int connection, CFTDCPackage *package, bool subscribed);
	void Ended(int connection, int reason);
	void Deleted(int connection);

	CReactorThread m_thread;
	CFrontListener *m_pListener;
	bool m_bListening = false; // front thread
	std::unique_ptr<CFrontCallbacks> m_callbacks;
	int m_nPort;

	// Guards everything below; never held while calling into a session.
	std::mutex m_lock;
	std::condition_variable m_changed;
	std::vector<TConnection> m_connections;
	std::vector<TFrontPackage> m_received;
	std::map<uint16_t, std::unique_ptr<CCachedFlow>> m_flows;
	std::function<void(CFakeFront &, const TFrontPackage &)> m_hook;
	int m_nHookCalls = 0; // calls of a hook running on the front's thread
};

#endif
