#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "channelprotocol/ChannelProtocol.h"
#include "support/NetTestSupport.h"
#include "support/ThreadState.h"
#include "support/WaitFor.h"
#include "tcpnetwork/TcpChannel.h"

namespace {

// Toy frames above the channel protocol: u8 length | body, so that a split shows.
class CLengthPackage : public CPackage
{
public:
	int ValidPackage() override
	{
		if (Length() < 1)
			return -1;
		int len = static_cast<unsigned char>(Address()[0]);
		if (Length() < 1 + len)
			return -1;
		Pop(1);
		Truncate(len);
		return 1 + len;
	}
};

class CLengthLayer : public CProtocol
{
public:
	explicit CLengthLayer(CReactor *reactor)
		: CProtocol(reactor, 1, new CLengthPackage(), new CLengthPackage())
	{
	}
	int Pop(CPackage *package) override
	{
		bodies.emplace_back(package->Address(), package->Length());
		return result;
	}
	std::vector<std::string> bodies;
	int result = 0;
};

// A stream channel whose every write first waits inside the kernel, in a read of a pipe,
// until the test lets one write through.
class CStalledChannel : public CScriptedChannel
{
public:
	CStalledChannel()
	{
		if (pipe(m_gate) != 0)
			m_gate[0] = m_gate[1] = -1;
	}
	~CStalledChannel() override
	{
		close(m_gate[0]);
		close(m_gate[1]);
	}
	bool LetOneThrough()
	{
		char c = 0;
		return write(m_gate[1], &c, 1) == 1;
	}
	std::atomic<int> entered{0};

protected:
	int WriteImp(int length, char *data) override
	{
		entered++;
		char c;
		if (read(m_gate[0], &c, 1) != 1)
			return -1;
		return CScriptedChannel::WriteImp(length, data);
	}

private:
	int m_gate[2];
};

class ChannelProtocolTest : public testing::Test
{
protected:
	ChannelProtocolTest() : reactor(owner.get()), events(reactor) {}

	void Build(CChannel *ch, int recvSize = 4358)
	{
		channel.reset(ch);
		protocol.reset(new CChannelProtocol(reactor, ch, recvSize));
		protocol->RegisterErrorHandler(&events);
		upper.reset(new CLengthLayer(reactor));
		upper->AttachLower(protocol.get(), 0);
	}
	int Count(int id)
	{
		int n = 0;
		for (auto &e : events.events)
			n += e.first == id;
		return n;
	}
	int PushBytes(const std::string &bytes)
	{
		CPackage pkg;
		LoadPackage(pkg, bytes);
		return protocol->Push(&pkg, upper.get());
	}

	CManualClock clock;
	std::unique_ptr<CSteppedReactor> owner{new CSteppedReactor(&clock)};
	CSteppedReactor *reactor;
	CEventRecorder events;
	std::unique_ptr<CChannel> channel;
	std::unique_ptr<CChannelProtocol> protocol;
	std::unique_ptr<CLengthLayer> upper;

	void TearDown() override
	{
		upper.reset();
		protocol.reset();
		channel.reset();
	}
};

TEST_F(ChannelProtocolTest, FrameInTwoPiecesIsPassedUpWhole)
{
	CScriptedChannel *ch = new CScriptedChannel();
	Build(ch);
	ch->AddRead(Hex("05 61 62"));
	EXPECT_EQ(0, protocol->HandleInput());
	EXPECT_TRUE(upper->bodies.empty());
	ch->AddRead("cde");
	EXPECT_EQ(0, protocol->HandleInput());
	ASSERT_EQ(1u, upper->bodies.size());
	EXPECT_EQ("abcde", upper->bodies[0]);
}

// A readable event is served until the socket has nothing more, and at most eight reads. A
// read that leaves room in the buffer has taken all there was, as an empty one shows: pieces
// of one 2-byte frame each waiting, into a buffer they fill (2) or not (3), and the reads it
// takes.
TEST_F(ChannelProtocolTest, InputStopsAtTheFirstShortOrEmptyReadOrAfterEightReads)
{
	const struct
	{
		int pieces;
		int buffer;
		int reads;
	} cases[] = {{0, 2, 1}, {1, 2, 2}, {7, 2, 8}, {8, 2, 8}, {9, 2, 8}, {1, 3, 1}, {9, 3, 1}};
	for (const auto &c : cases) {
		CScriptedChannel *ch = new CScriptedChannel();
		Build(ch, c.buffer);
		for (int i = 0; i < c.pieces; i++)
			ch->AddRead(Hex("01 41"));
		std::string name = std::to_string(c.pieces) + " pieces into " + std::to_string(c.buffer);
		EXPECT_EQ(0, protocol->HandleInput()) << name;
		EXPECT_EQ(c.reads, ch->reads) << name;
		EXPECT_EQ(static_cast<size_t>(c.reads < c.pieces ? c.reads : c.pieces),
		          upper->bodies.size())
			<< name;
		TearDown();
	}
}

namespace {

// A TCP channel that counts its socket reads.
class CCountingTcpChannel : public CTcpChannel
{
public:
	explicit CCountingTcpChannel(int fd) : CTcpChannel(fd) {}
	int reads = 0;

protected:
	int ReadImp(int size, char *buffer) override
	{
		reads++;
		return CTcpChannel::ReadImp(size, buffer);
	}
};

} // namespace

// A tick on a real socket: one recv takes it, and no second one looks for more.
TEST_F(ChannelProtocolTest, OneFrameOnTheSocketTakesOneRecv)
{
	int sv[2];
	ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
	CCountingTcpChannel *ch = new CCountingTcpChannel(sv[0]);
	Build(ch);
	ASSERT_EQ(6, write(sv[1], "\x05hello", 6));
	EXPECT_EQ(0, protocol->HandleInput());
	EXPECT_EQ(1, ch->reads);
	ASSERT_EQ(1u, upper->bodies.size());
	EXPECT_EQ("hello", upper->bodies[0]);
	protocol->DisconnectChannel();
	close(sv[1]);
}

TEST_F(ChannelProtocolTest, ReadFailureInThirdPassReportsOnceAndStops)
{
	CScriptedChannel *ch = new CScriptedChannel();
	Build(ch, 2); // each frame fills the buffer, so the reads go on
	ch->AddRead(Hex("01 41"));
	ch->AddRead(Hex("01 42"));
	ch->AddReadFailure();
	ch->AddRead(Hex("01 43"));
	EXPECT_EQ(-1, protocol->HandleInput());
	EXPECT_EQ(3, ch->reads);
	EXPECT_EQ(1, Count(EVENT_READ_FAILED));
	EXPECT_EQ(2u, upper->bodies.size());
}

TEST_F(ChannelProtocolTest, RefusedFrameEndsTheInputAfterOnePass)
{
	CScriptedChannel *ch = new CScriptedChannel();
	Build(ch);
	upper->result = -1;
	ch->AddRead(Hex("01 41"));
	EXPECT_EQ(-1, protocol->HandleInput());
	EXPECT_EQ(1, ch->reads);
	upper->result = 0;
	EXPECT_EQ(0, protocol->HandleInput()); // still in the window: delivered again
	EXPECT_EQ(2u, upper->bodies.size());
}

TEST_F(ChannelProtocolTest, FullBufferOfUnconsumedBytesEndsTheSession)
{
	CScriptedChannel *ch = new CScriptedChannel();
	Build(ch, 16);
	ch->AddRead(Hex("FF") + std::string(15, 'x')); // announces 255 bytes into 16
	ch->AddReadFailure();                                 // a read of 0 bytes fails
	EXPECT_EQ(-1, protocol->HandleInput());
	EXPECT_EQ(0, ch->readSizeAsked);
	EXPECT_EQ(1, Count(EVENT_READ_FAILED));
}

TEST_F(ChannelProtocolTest, PartialWriteKeepsTheRestAndAsksForOutput)
{
	CScriptedChannel *ch = new CScriptedChannel();
	Build(ch);
	ch->writeLimit = 3;
	EXPECT_EQ(0, PushBytes("abcdefgh"));
	EXPECT_EQ("abc", ch->written);
	EXPECT_TRUE(protocol->IsWriteBusy());
	int r = -1, w = -1;
	protocol->GetIds(&r, &w);
	EXPECT_EQ(42, r);
	EXPECT_EQ(42, w);
	ch->writeLimit = 1 << 30;
	protocol->HandleOutput();
	EXPECT_EQ("abcdefgh", ch->written);
	protocol->GetIds(&r, &w);
	EXPECT_EQ(0, w);
	EXPECT_FALSE(protocol->IsWriteBusy());
}

TEST_F(ChannelProtocolTest, TimerFlushesWhatTheSocketRefused)
{
	CScriptedChannel *ch = new CScriptedChannel();
	Build(ch);
	ch->writeLimit = 0;
	PushBytes("abc");
	EXPECT_EQ("", ch->written);
	ch->writeLimit = 1 << 30;
	reactor->Advance(1000);
	EXPECT_EQ("abc", ch->written);
}

TEST_F(ChannelProtocolTest, OneFlushWritesAtMostEightPiecesOf8192)
{
	CScriptedChannel *ch = new CScriptedChannel();
	Build(ch);
	ch->writeLimit = 0;
	for (int i = 0; i < 7; i++)
		PushBytes(std::string(10000, static_cast<char>('a' + i)));
	ch->writeLimit = 1 << 30;
	int before = ch->writes;
	EXPECT_EQ(0, protocol->Flush());
	EXPECT_EQ(8, ch->writes - before);
	EXPECT_LE(ch->written.size(), 8u * 8192u);
	EXPECT_TRUE(protocol->IsWriteBusy());
	protocol->Flush();
	EXPECT_EQ(70000u, ch->written.size());
}

TEST_F(ChannelProtocolTest, FailedWriteIsReportedByTheNextFlush)
{
	CScriptedChannel *ch = new CScriptedChannel();
	Build(ch);
	ch->writeLimit = -1;
	EXPECT_EQ(0, PushBytes("abc")); // Push itself stays quiet
	EXPECT_EQ(0, Count(EVENT_WRITE_FAILED));
	EXPECT_EQ(-1, protocol->Flush());
	EXPECT_EQ(1, Count(EVENT_WRITE_FAILED));
}

TEST_F(ChannelProtocolTest, NoIdsAfterDisconnect)
{
	CScriptedChannel *ch = new CScriptedChannel();
	Build(ch);
	ch->writeLimit = 0;
	PushBytes("abc");
	protocol->DisconnectChannel();
	int r = -1, w = -1;
	protocol->GetIds(&r, &w);
	EXPECT_EQ(0, r);
	EXPECT_EQ(0, w);
	EXPECT_EQ(0, protocol->Flush());
}

TEST_F(ChannelProtocolTest, DatagramPushIsOneWholeWrite)
{
	CScriptedChannel *ch = new CScriptedChannel(CHANNEL_TYPE_PTOPUDP);
	Build(ch);
	EXPECT_EQ(0, PushBytes("abcd"));
	ch->writeLimit = 2;
	EXPECT_EQ(-1, PushBytes("efgh"));
}

TEST_F(ChannelProtocolTest, ConcurrentPushesKeepFramesWhole)
{
	int sv[2];
	ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
	int small = 8192;
	setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &small, sizeof(small));
	Build(new CTcpChannel(sv[0]));
	const int kThreads = 4, kFrames = 2000;
	std::atomic<bool> done{false};
	std::string received;
	std::thread reader([&] {
		char buf[4096];
		for (;;) {
			ssize_t n = recv(sv[1], buf, sizeof(buf), 0);
			if (n <= 0)
				break;
			received.append(buf, n);
		}
	});
	std::thread flusher([&] {
		while (!done.load())
			protocol->Flush();
	});
	std::vector<std::thread> pushers;
	for (int t = 0; t < kThreads; t++) {
		pushers.emplace_back([&, t] {
			for (int i = 0; i < kFrames; i++) {
				std::string frame(1, static_cast<char>(40));
				frame += std::string(40, static_cast<char>('A' + t));
				PushBytes(frame);
			}
		});
	}
	for (auto &p : pushers)
		p.join();
	while (protocol->IsWriteBusy())
		protocol->Flush();
	done = true;
	flusher.join();
	protocol->DisconnectChannel();
	reader.join();
	close(sv[1]);
	ASSERT_EQ(static_cast<size_t>(kThreads * kFrames * 41), received.size());
	int counts[kThreads] = {};
	for (size_t off = 0; off < received.size(); off += 41) {
		ASSERT_EQ(40, received[off]);
		char c = received[off + 1];
		ASSERT_EQ(std::string(40, c), received.substr(off + 1, 40));
		counts[c - 'A']++;
	}
	for (int t = 0; t < kThreads; t++)
		EXPECT_EQ(kFrames, counts[t]);
}

// The frames of a batch go out in one write when its scope is left, also when it is left
// early: a batch left open would keep every later frame in the cache.
TEST_F(ChannelProtocolTest, BatchGoesOutInOneWriteHoweverItsScopeIsLeft)
{
	CScriptedChannel *ch = new CScriptedChannel();
	Build(ch);
	try {
		CChannelProtocol::CBatch batch(protocol.get());
		PushBytes(Hex("01 61"));
		PushBytes(Hex("01 62"));
		EXPECT_EQ(0, ch->writes);
		throw 1;
	} catch (int) {
	}
	EXPECT_EQ(1, ch->writes);
	EXPECT_EQ(Hex("01 61 01 62"), ch->written);
	PushBytes(Hex("01 63"));
	EXPECT_EQ(2, ch->writes);
}

// A pusher that finds the write cache taken by a thread inside a system call sleeps instead
// of spinning on its core, where it would keep a holder that lost its core from finishing.
TEST_F(ChannelProtocolTest, PushWaitingBehindAWriteInTheKernelSleeps)
{
	CStalledChannel *ch = new CStalledChannel();
	Build(ch);
	std::thread holder([&] { PushBytes(Hex("01 61")); });
	ASSERT_TRUE(WaitFor([&] { return ch->entered.load() == 1; }));
	std::atomic<pid_t> waiter{0};
	std::thread second([&] {
		waiter = static_cast<pid_t>(syscall(SYS_gettid));
		PushBytes(Hex("01 62"));
	});
	EXPECT_TRUE(WaitFor([&] { return waiter.load() != 0 && ThreadState(waiter.load()) == 'S'; }))
		<< "state " << ThreadState(waiter.load());
	EXPECT_TRUE(ch->LetOneThrough());
	EXPECT_TRUE(ch->LetOneThrough());
	holder.join();
	second.join();
	EXPECT_EQ(Hex("01 61 01 62"), ch->written);
}

} // namespace
