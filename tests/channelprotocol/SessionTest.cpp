/*
 * Exercises the session class, which frames data over a channel through its XMP layer, in two
 * settings. The first uses a stepped reactor, a manual clock and a scripted channel, so each event
 * runs only when a test asks for it. The second uses a loopback TCP pair, with a select reactor
 * running on its own thread. A probe session counts its destructions in a shared atomic, and a
 * recording callback logs disconnect reasons and warnings. Together they show when a disconnect is
 * reported and when the session is deleted. The stepped tests find the report inside the failing
 * call and the deletion only at a later reactor step, while the live tests check that frames
 * arrive whole across threads.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "channelprotocol/ChannelProtocol.h"
#include "channelprotocol/Session.h"
#include "channelprotocol/SessionCallback.h"
#include "support/ChildProcess.h"
#include "support/LoopbackListener.h"
#include "support/NetTestSupport.h"
#include "support/ReactorThread.h"
#include "support/TempDir.h"
#include "support/WaitFor.h"
#include "tcpnetwork/TcpChannel.h"
#include "xmpprotocol/XMPProtocol.h"
#include "xmpprotocol/XMPSession.h"

namespace {

// Reset by each fixture constructor, this counts probe sessions destroyed so far; the recording
// callback reads it when a disconnect is reported.
std::atomic<int> g_destroyed{0};

// Sends one data frame of type 0 through the session's XMP layer.
void SendBody(CXMPSession *x, const std::string &body)
{
	CPackage pkg;
	// Reserves the XMP protocol's header room ahead of the body, so Push can prepend the header in
	// place; a 3-byte body leaves as 00 00 00 03 followed by the body.
	pkg.ConstructAllocate(static_cast<int>(body.size()), x->GetXMPProtocol()->GetHeaderRoom());
	pkg.Allocate(static_cast<int>(body.size()));
	memcpy(pkg.Address(), body.data(), body.size());
	// Pushes with no sender layer. When the channel accepts less than the frame, the rest stays in
	// the session's write cache, as the tests that set writeLimit to 0 show.
	x->GetXMPProtocol()->Push(&pkg, nullptr);
}

// Counts its destructions, so that a test sees when (and how often) it was deleted.
class CProbeSession : public CXMPSession
{
public:
	CProbeSession(CReactor *reactor, CChannel *channel) : CXMPSession(reactor, channel) {}
	~CProbeSession() override
	{
		delete top; // layers above go first, as a derived session's own layers do
		// Counted after the layer above has been deleted, so a count of 1 means the session and
		// its record layer are both gone.
		g_destroyed++;
	}
	// Record layer that the live fixture stacks on the XMP protocol; the probe session deletes it,
	// and it stays null in the stepped tests.
	CRecordLayer *top = nullptr;
};

// Logs each disconnect and warning under a mutex, because in the live tests the reactor thread
// calls it while the test thread reads.
class CRecordingCallback : public CSessionCallback
{
public:
	void OnSessionConnected(CSession *) override {}
	void OnSessionDisconnected(CSession *session, int reason) override
	{
		std::lock_guard<std::mutex> g(lock);
		disconnects.emplace_back(session, reason);
		// Captures the destruction count at report time; 0 shows that the session still existed
		// when it reported.
		aliveAtCallback = g_destroyed.load();
	}
	void OnSessionWarning(CSession *, int event, int param) override
	{
		std::lock_guard<std::mutex> g(lock);
		warnings.emplace_back(event, param);
	}
	size_t Disconnects()
	{
		std::lock_guard<std::mutex> g(lock);
		return disconnects.size();
	}
	std::mutex lock;
	std::vector<std::pair<CSession *, int>> disconnects;
	std::vector<std::pair<int, int>> warnings;
	int aliveAtCallback = -1;
};

class SessionTest : public testing::Test
{
protected:
	// Clears the shared count so each test starts from zero. Reactor is initialised from owner,
	// which is valid because owner is declared before it.
	SessionTest() : reactor(owner.get()) { g_destroyed = 0; }

	// Builds a probe session on the stepped reactor and registers the recorder. The session is
	// given the channel, and a test deletes the session itself unless a disconnect has queued its
	// deletion.
	CProbeSession *Make(CChannel *channel)
	{
		CProbeSession *s = new CProbeSession(reactor, channel);
		s->RegisterSessionCallback(&callback);
		return s;
	}

	CManualClock clock;
	std::unique_ptr<CSteppedReactor> owner{new CSteppedReactor(&clock)};
	CSteppedReactor *reactor;
	CRecordingCallback callback;
};

TEST_F(SessionTest, IdsCombineTheTimeAndACounter)
{
	time_t before = time(nullptr);
	CProbeSession *a = Make(new CScriptedChannel());
	// Read between the two constructions: a's id must carry this counter value and b's the next
	// one.
	unsigned int counter = g_dwSessionIDBase.load();
	CProbeSession *b = Make(new CScriptedChannel());
	time_t after = time(nullptr);
	// Each id is the second it was made in (inside the window around both) over the counter.
	auto madeWithin = [&](unsigned int id, unsigned int count) {
		// Tries every second in the window, because the clock may tick between the calls. For
		// example, made at second t with count 5, the id is (t << 16) + 5 as an unsigned int.
		for (time_t t = before; t <= after; t++) {
			if (id == (static_cast<unsigned int>(t) << 16) + count)
				return true;
		}
		return false;
	};
	EXPECT_TRUE(madeWithin(a->GetSessionID(), counter)) << a->GetSessionID();
	EXPECT_TRUE(madeWithin(b->GetSessionID(), counter + 1)) << b->GetSessionID();
	delete a;
	delete b;
}

TEST_F(SessionTest, OrderlyDisconnectWritesTheCacheBeforeClosing)
{
	CScriptedChannel *ch = new CScriptedChannel();
	CProbeSession *s = Make(ch);
	// A write limit of 0 makes the channel accept nothing, so the whole frame stays in the
	// session's cache.
	ch->writeLimit = 0;
	SendBody(s, "abc");
	EXPECT_TRUE(s->IsChannelWriteBusy());
	ch->writeLimit = 1 << 30;
	// Reason 0 flushes the cache first, so all 7 bytes reach the channel before it closes; the
	// report comes now, but deletion waits for the next dispatch.
	s->Disconnect(0);
	EXPECT_EQ(Hex("00 00 00 03") + "abc", ch->written);
	EXPECT_FALSE(ch->IsConnected());
	ASSERT_EQ(1u, callback.disconnects.size());
	EXPECT_EQ(0, callback.disconnects[0].second);
	EXPECT_EQ(0, g_destroyed.load());
	reactor->DispatchEvents();
	EXPECT_EQ(1, g_destroyed.load());
}

TEST_F(SessionTest, OrderlyDisconnectWithFailingFlushReports0x1002Once)
{
	CScriptedChannel *ch = new CScriptedChannel();
	CProbeSession *s = Make(ch);
	ch->writeLimit = 0;
	SendBody(s, "abc");
	// -1 makes every write fail, so the flush during the orderly disconnect changes the reported
	// reason to 0x1002.
	ch->writeLimit = -1;
	s->Disconnect(0);
	ASSERT_EQ(1u, callback.disconnects.size());
	EXPECT_EQ(0x1002, callback.disconnects[0].second);
	reactor->DispatchEvents();
	// Time moving past any retry timer must neither report again nor delete the session a second
	// time.
	reactor->Advance(1000);
	EXPECT_EQ(1, g_destroyed.load());
}

TEST_F(SessionTest, ReadFailureIsReportedInsideTheCallAndDeletedLater)
{
	CScriptedChannel *ch = new CScriptedChannel();
	CProbeSession *s = Make(ch);
	// The scripted read fails, so HandleInput reports 0x1001 while the session still exists.
	ch->AddReadFailure();
	s->HandleInput();
	ASSERT_EQ(1u, callback.disconnects.size());
	EXPECT_EQ(0x1001, callback.disconnects[0].second);
	EXPECT_EQ(0, callback.aliveAtCallback);
	EXPECT_EQ(0, g_destroyed.load());
	int r = -1, w = -1;
	// Once the session has ended, both ids come back 0.
	s->GetIds(&r, &w);
	EXPECT_EQ(0, r);
	EXPECT_EQ(0, w);
	reactor->DispatchEvents();
	EXPECT_EQ(1, g_destroyed.load());
}

TEST_F(SessionTest, SecondDisconnectIsNotReportedAgain)
{
	CProbeSession *s = Make(new CScriptedChannel());
	// Only the first reason reaches the callback; the later Disconnect and the channel-failure
	// event add no report, and the session is deleted once.
	s->Disconnect(0x2001);
	s->Disconnect(0);
	s->HandleEvent(0x1001, 0, nullptr);
	ASSERT_EQ(1u, callback.disconnects.size());
	EXPECT_EQ(0x2001, callback.disconnects[0].second);
	reactor->DispatchEvents();
	EXPECT_EQ(1, g_destroyed.load());
}

TEST_F(SessionTest, WriteFailureFoundByTheReactorEndsTheSessionWith0x1002)
{
	CScriptedChannel *ch = new CScriptedChannel();
	CProbeSession *s = Make(ch);
	ch->writeLimit = 0;
	SendBody(s, "abc");
	ch->writeLimit = -1;
	// The output handler meets the failing write and ends the session.
	s->HandleOutput();
	reactor->Advance(1000); // the flush timer may try again: still one report
	ASSERT_EQ(1u, callback.disconnects.size());
	EXPECT_EQ(0x1002, callback.disconnects[0].second);
	EXPECT_EQ(1, g_destroyed.load());
}

TEST_F(SessionTest, SuspendedSessionIsNotAskedToRead)
{
	CScriptedChannel *ch = new CScriptedChannel();
	CProbeSession *s = Make(ch);
	ch->writeLimit = 0;
	SendBody(s, "x");
	// With reading suspended the read id is 0, while the write id stays 42 because data is still
	// cached.
	s->SuspendRead(true);
	int r = -1, w = -1;
	s->GetIds(&r, &w);
	EXPECT_EQ(0, r);
	EXPECT_EQ(42, w);
	s->SuspendRead(false);
	s->GetIds(&r, &w);
	EXPECT_EQ(42, r);
	delete s;
}

TEST_F(SessionTest, NullChannelIsADesignError)
{
	// Runs the construction in a child process because a null channel stops the program; the child
	// must not exit normally and must print the design-error line.
	ChildResult r = RunInChild([this] { new CSession(reactor, nullptr, 4358); });
	EXPECT_FALSE(r.exited);
	EXPECT_EQ("DesignError:CXTPControl can't use NULL channel in line 18 of file "
	          "../../source/channelprotocol/Session\n",
	          r.out);
}

TEST_F(SessionTest, MalformedFrameEndsTheSessionWith0x2003)
{
	CScriptedChannel *ch = new CScriptedChannel();
	CProbeSession *s = Make(ch);
	// The XMP layer rejects this header, which ends the session with 0x2003 inside HandleInput;
	// the channel is not read again.
	ch->AddRead(Hex("02 00 10 01 00 00"));
	s->HandleInput();
	ASSERT_EQ(1u, callback.disconnects.size());
	EXPECT_EQ(0x2003, callback.disconnects[0].second);
	EXPECT_EQ(1, ch->reads); // no read after the session ended
	reactor->DispatchEvents();
	EXPECT_EQ(1, g_destroyed.load());
}

TEST_F(SessionTest, SilenceEndsTheSessionWith0x2001AfterTheWarning)
{
	CProbeSession *s = Make(new CScriptedChannel());
	// With a 120-second timeout, 120 silent seconds pass without a report, the next second ends
	// the session, and three more seconds bring no second report.
	s->SetHeartbeatTimeout(120);
	reactor->Seconds(120);
	EXPECT_EQ(0u, callback.disconnects.size());
	reactor->Seconds(1);
	ASSERT_EQ(1u, callback.disconnects.size());
	EXPECT_EQ(0x2001, callback.disconnects[0].second);
	EXPECT_TRUE(callback.warnings.empty()); // a plain XMP session keeps its warnings
	reactor->Seconds(3);
	EXPECT_EQ(1u, callback.disconnects.size());
	EXPECT_EQ(1, g_destroyed.load());
}

TEST_F(SessionTest, FailingHeartbeatEndsTheSessionWith0x2002)
{
	// Every write fails on this peer-to-peer UDP channel, so a heartbeat sent within 15 seconds
	// ends the session with 0x2002.
	CScriptedChannel *ch = new CScriptedChannel(CHANNEL_TYPE_PTOPUDP);
	Make(ch);
	ch->writeLimit = -1;
	ch->AddRead(Hex("00 02 00 00 05 00"));
	reactor->Seconds(15);
	ASSERT_EQ(1u, callback.disconnects.size());
	EXPECT_EQ(0x2002, callback.disconnects[0].second);
	EXPECT_EQ(1, g_destroyed.load());
}

TEST_F(SessionTest, TrafficLogIsPrivateToItsOwner)
{
	CTempDir dir;
	std::string prefix = dir.Prefix();
	CProbeSession *s = Make(new CScriptedChannel());
	// The log is created at prefix + name + ".slog" with mode 0600 and begins with at least 16
	// bytes; opening it under a missing directory returns false.
	ASSERT_TRUE(s->OpenChannelLogFile(prefix.c_str(), "front"));
	std::string path = prefix + "front.slog";
	struct stat st;
	ASSERT_EQ(0, stat(path.c_str(), &st));
	EXPECT_EQ(0600u, st.st_mode & 0777);
	EXPECT_GE(st.st_size, 16); // the peer-name record
	s->CloseChannelLogFile();
	EXPECT_FALSE(s->OpenChannelLogFile("/nonexistent/dir/", "front"));
	delete s;
}

// --- over loopback TCP, with the reactor running on its own thread ---

class LiveSessionTest : public testing::Test
{
protected:
	LiveSessionTest() { g_destroyed = 0; }
	// Stops the reactor thread before the members are destroyed, so no callback reaches a
	// destroyed recorder.
	~LiveSessionTest() override { thread.Stop(); }
	// Creates the session and its record layer, and registers them for IO, all on the reactor
	// thread. Run returns only after the lambda has finished, so s is set by then.
	CProbeSession *Start(int fd)
	{
		CProbeSession *s = nullptr;
		thread.Run([&] {
			s = new CProbeSession(&reactor, new CTcpChannel(fd));
			s->RegisterSessionCallback(&callback);
			top = s->top = new CRecordLayer(&reactor);
			// Stacks the record layer on the XMP protocol; bodies it receives collect in
			// top->bodies.
			top->AttachLower(s->GetXMPProtocol(), 2);
			reactor.RegisterIO(s);
		});
		return s;
	}
	// Drops the alias once the session that owns top is being deleted, so no later check uses a
	// freed layer.
	void Finish() { top = nullptr; }
	CReactorThread thread;
	CSelectReactor &reactor = *thread.GetReactor();
	CRecordingCallback callback;
	CRecordLayer *top = nullptr;
};

TEST_F(LiveSessionTest, FrameDeliveredOneByteAtATimeArrivesWhole)
{
	LoopbackPair link;
	CProbeSession *s = Start(link.client);
	std::string frame = Hex("02 00 00 05") + "hello";
	// Sends the 4 header bytes and 5 body bytes one at a time with pauses between them, so the
	// session sees partial frames and must reassemble them.
	for (char c : frame) {
		send(link.server, &c, 1, 0);
		usleep(2000);
	}
	ASSERT_TRUE(WaitFor([&] {
		bool got = false;
		thread.Run([&] { got = top->bodies.size() == 1; });
		return got;
	}));
	thread.Run([&] { EXPECT_EQ("hello", top->bodies[0]); });
	thread.Run([&] { s->Disconnect(0); });
	EXPECT_TRUE(WaitFor([] { return g_destroyed.load() == 1; }));
	Finish();
	close(link.server);
}

TEST_F(LiveSessionTest, OrderlyDisconnectSendsWhatTheFullSocketLeftCached)
{
	LoopbackPair link;
	// Small socket buffers make the kernel refuse writes early, so the session's cache starts
	// holding data after a few frames; the cap of 1000 frames ends the loop if that never happens.
	int small = 4096;
	setsockopt(link.client, SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
	setsockopt(link.server, SOL_SOCKET, SO_RCVBUF, &small, sizeof(small));
	CProbeSession *s = Start(link.client);
	std::string body(1000, 'q');
	std::string got;
	int frames = 0;
	thread.Run([&] {
		// Fill the socket until a frame stays (partly) in the cache.
		while (!s->IsChannelWriteBusy() && frames < 1000) {
			SendBody(s, body);
			frames++;
		}
		// The peer takes what the socket holds; the cache still holds the rest.
		char buf[4096];
		// Drains the peer until ten reads in a row, 2 ms apart, bring nothing. The cache still
		// holds data, because the reactor cannot flush while this lambda occupies its thread.
		for (int quiet = 0; quiet < 10;) {
			ssize_t n = recv(link.server, buf, sizeof(buf), MSG_DONTWAIT);
			if (n > 0) {
				got.append(buf, n);
				quiet = 0;
			} else {
				quiet++;
				usleep(2000);
			}
		}
		EXPECT_TRUE(s->IsChannelWriteBusy());
		// The orderly disconnect must send the rest of the cache before closing.
		s->Disconnect(0);
	});
	char buf[4096];
	// Reads until EOF. Each frame is 4 header bytes plus 1000 body bytes, so 30 frames must come
	// to 30120 bytes.
	for (;;) {
		ssize_t n = recv(link.server, buf, sizeof(buf), 0);
		if (n <= 0)
			break;
		got.append(buf, n);
	}
	EXPECT_EQ(static_cast<size_t>(frames * (4 + 1000)), got.size());
	ASSERT_EQ(1u, callback.Disconnects());
	EXPECT_EQ(0, callback.disconnects[0].second);
	Finish();
	close(link.server);
}

TEST_F(LiveSessionTest, ProgramThreadsAndHeartbeatsShareTheSendPathFrameByFrame)
{
	LoopbackPair link;
	CProbeSession *s = Start(link.client);
	// The peer asks for a heartbeat every second (write time-out 0 → every tick).
	std::string ask = Hex("00 06 00 00 07 04 00 00 00 00");
	send(link.server, ask.data(), ask.size(), 0);
	// Four threads each push 3000 data frames of 40 bytes while the reactor sends heartbeats on
	// the same path; every frame must leave whole.
	const int kThreads = 4, kFrames = 3000;
	std::string got;
	std::atomic<bool> stop{false};
	std::atomic<int> dataFrames{0};
	std::thread reader([&] {
		char buf[8192];
		size_t whole = 0;
		// Stops only between two frames: a heartbeat half read would look like a torn frame.
		while (!stop.load() || whole != got.size()) {
			pollfd p{link.server, POLLIN, 0};
			if (poll(&p, 1, 50) != 1)
				continue;
			ssize_t n = recv(link.server, buf, sizeof(buf), 0);
			if (n <= 0)
				break;
			got.append(buf, n);
			while (whole + 4 <= got.size()) {
				// Frame end = 4 + extension length (byte 1) + big-endian body length (bytes 2–3);
				// for example, 00 02 00 00 ends 6 bytes on.
				size_t end = whole + 4 + static_cast<unsigned char>(got[whole + 1]) +
					     ((static_cast<unsigned char>(got[whole + 2]) << 8) |
					      static_cast<unsigned char>(got[whole + 3]));
				if (end > got.size())
					break;
				// Frames of any type other than 0 count as data; type 0 frames are heartbeats.
				if (got[whole] != 0)
					dataFrames++;
				whole = end;
			}
		}
	});
	std::vector<std::thread> senders;
	for (int t = 0; t < kThreads; t++) {
		senders.emplace_back([&, t] {
			for (int i = 0; i < kFrames; i++) {
				std::string body(40, static_cast<char>('A' + t));
				CPackage pkg;
				pkg.ConstructAllocate(40, s->GetXMPProtocol()->GetHeaderRoom());
				pkg.Allocate(40);
				memcpy(pkg.Address(), body.data(), 40);
				// Pushes from a program thread with the record layer as sender; the 250 ms pauses
				// every 500 frames give heartbeats room to fall between data frames.
				s->GetXMPProtocol()->Push(&pkg, s->top);
				if (i % 500 == 0)
					usleep(250000);
			}
		});
	}
	for (auto &t : senders)
		t.join();
	// Waits until the cache is empty, checking it on the reactor thread.
	EXPECT_TRUE(WaitFor([&] {
		bool busy = true;
		thread.Run([&] { busy = s->IsChannelWriteBusy(); });
		return !busy;
	}));
	// What left the cache may still sit in the socket buffers of a loaded machine.
	EXPECT_TRUE(WaitFor([&] { return dataFrames.load() >= kThreads * kFrames; }));
	stop = true;
	reader.join();
	int counts[kThreads] = {};
	int heartbeats = 0;
	size_t off = 0;
	// Re-parses the whole stream. A heartbeat must be type 0 with a 2-byte extension starting with
	// 5 and no body. A data frame must be 40 bytes of one sender's letter, so a torn or
	// interleaved frame fails here.
	while (off + 4 <= got.size()) {
		unsigned char type = got[off], ext = got[off + 1];
		int len = (static_cast<unsigned char>(got[off + 2]) << 8) | static_cast<unsigned char>(got[off + 3]);
		ASSERT_LE(off + 4 + ext + len, got.size());
		if (type == 0) {
			ASSERT_EQ(2, ext);
			ASSERT_EQ(0, len);
			ASSERT_EQ(5, got[off + 4]);
			heartbeats++;
		} else {
			ASSERT_EQ(0, ext);
			ASSERT_EQ(40, len);
			std::string body = got.substr(off + 4, 40);
			ASSERT_EQ(std::string(40, body[0]), body);
			counts[body[0] - 'A']++;
		}
		off += 4 + ext + len;
	}
	// The last frame must end exactly at the end of the stream.
	EXPECT_EQ(got.size(), off);
	for (int t = 0; t < kThreads; t++)
		EXPECT_EQ(kFrames, counts[t]);
	EXPECT_GE(heartbeats, 1);
	thread.Run([&] { s->Disconnect(0); });
	Finish();
	close(link.server);
}

TEST_F(LiveSessionTest, PeerCloseReports0x1001Once)
{
	LoopbackPair link;
	Start(link.client);
	// Closing the peer makes the next read fail, which reports 0x1001 once and deletes the session
	// on the reactor thread.
	close(link.server);
	ASSERT_TRUE(WaitFor([] { return g_destroyed.load() == 1; }));
	ASSERT_EQ(1u, callback.Disconnects());
	EXPECT_EQ(0x1001, callback.disconnects[0].second);
	Finish();
}

TEST_F(LiveSessionTest, SessionOnADescriptorAbove1023)
{
	rlimit lim;
	getrlimit(RLIMIT_NOFILE, &lim);
	// Raises the soft limit to 1200 when the hard limit allows it, then moves the client socket to
	// descriptor 1150, above the 1024 that an fd_set holds, and expects the select reactor to
	// deliver the frame anyway.
	if (lim.rlim_max < 1200)
		GTEST_SKIP() << "descriptor limit too low";
	rlimit raised = lim;
	if (raised.rlim_cur < 1200)
		raised.rlim_cur = 1200;
	setrlimit(RLIMIT_NOFILE, &raised);
	LoopbackPair link;
	int high = dup2(link.client, 1150);
	close(link.client);
	ASSERT_EQ(1150, high);
	CProbeSession *s = Start(high);
	std::string frame = Hex("02 00 00 02") + "ok";
	send(link.server, frame.data(), frame.size(), 0);
	ASSERT_TRUE(WaitFor([&] {
		bool got = false;
		thread.Run([&] { got = !top->bodies.empty(); });
		return got;
	}));
	thread.Run([&] { s->Disconnect(0); });
	EXPECT_TRUE(WaitFor([] { return g_destroyed.load() == 1; }));
	Finish();
	close(link.server);
	// Puts back the original descriptor limits.
	setrlimit(RLIMIT_NOFILE, &lim);
}

} // namespace
