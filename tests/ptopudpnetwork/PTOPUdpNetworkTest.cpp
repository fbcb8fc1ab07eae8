#include <arpa/inet.h>
#include <fcntl.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/StdoutCapture.h"
#include "support/UdpPeer.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "ptopudpnetwork/PTOPUdpChannel.h"
#include "ptopudpnetwork/PTOPUdpClient.h"
#include "ptopudpnetwork/PTOPUdpServer.h"
#include "support/ChildProcess.h"
#include "support/OpenFds.h"
#include "utility/TestHooks.h"

namespace {

std::unique_ptr<CChannel> OpenChannel(const std::string &location)
{
	CServiceName name(location.c_str());
	return std::unique_ptr<CChannel>(CNetworkFactory::GetInstance()->CreateChannel(&name));
}

// Reads once the socket reports input, as the reactor would.
int ReadWhenReady(CChannel *channel, char *buffer, int size)
{
	IsReadable(channel->GetId(), 2000);
	return channel->Read(size, buffer);
}

// Sends one write so that the system gives the channel's socket its local port.
int Announce(CChannel *channel, CUdpPeer &peer)
{
	char hello[] = "hello";
	EXPECT_EQ(channel->Write(5, hello), 5);
	std::string got;
	EXPECT_TRUE(peer.Receive(&got));
	return LocalPort(channel->GetId());
}

TEST(PTOPUdpChannel, EveryWriteIsOneDatagramToThePeer)
{
	CUdpPeer feed;
	auto channel = OpenChannel(feed.Location());
	ASSERT_NE(channel, nullptr);
	EXPECT_EQ(channel->GetChannelType(), CHANNEL_TYPE_PTOPUDP);
	EXPECT_STREQ(channel->GetRemoteName(), ""); // never connected
	char first[] = "abc", second[] = "defgh";
	EXPECT_EQ(channel->Write(3, first), 3);
	EXPECT_EQ(channel->Write(5, second), 5);
	std::string got;
	ASSERT_TRUE(feed.Receive(&got));
	EXPECT_EQ(got, "abc");
	ASSERT_TRUE(feed.Receive(&got));
	EXPECT_EQ(got, "defgh");
	EXPECT_EQ(feed.LastSender(), LocalPort(channel->GetId()));
}

TEST(PTOPUdpChannel, DeliversThePeersDatagramsWholeAndCutsLongOnes)
{
	CUdpPeer feed;
	auto channel = OpenChannel(feed.Location());
	int port = Announce(channel.get(), feed);
	char buffer[64];
	EXPECT_EQ(channel->Read(sizeof(buffer), buffer), 0); // nothing yet
	feed.SendTo(port, "0123456789");
	ASSERT_EQ(ReadWhenReady(channel.get(), buffer, sizeof(buffer)), 10);
	EXPECT_EQ(std::string(buffer, 10), "0123456789");
	feed.SendTo(port, std::string(100, 'x'));
	EXPECT_EQ(ReadWhenReady(channel.get(), buffer, 10), 10);
	EXPECT_EQ(channel->Read(sizeof(buffer), buffer), 0); // the rest is gone
}

TEST(PTOPUdpChannel, EmptyDatagramOfThePeerReadsAsLost)
{
	CUdpPeer feed;
	auto channel = OpenChannel(feed.Location());
	int port = Announce(channel.get(), feed);
	feed.SendTo(port, "");
	char buffer[16];
	EXPECT_EQ(ReadWhenReady(channel.get(), buffer, sizeof(buffer)), -1);
}

TEST(PTOPUdpChannel, StrayDatagramNeitherStallsTheFeedNorKeepsTheSocketReadable)
{
	CUdpPeer feed, stranger;
	auto channel = OpenChannel(feed.Location());
	int port = Announce(channel.get(), feed);
	stranger.SendTo(port, "stray");
	feed.SendTo(port, "data");
	char buffer[16];
	ASSERT_EQ(ReadWhenReady(channel.get(), buffer, sizeof(buffer)), 4);
	EXPECT_EQ(std::string(buffer, 4), "data");

	// A stray datagram alone is dropped: the socket stops reporting input, so the
	// reactor does not spin on it.
	stranger.SendTo(port, "stray");
	EXPECT_EQ(ReadWhenReady(channel.get(), buffer, sizeof(buffer)), 0);
	EXPECT_FALSE(IsReadable(channel->GetId()));
}

TEST(PTOPUdpChannel, FloodOfStrayDatagramsIsDrainedOverSeveralReads)
{
	CUdpPeer feed, stranger;
	auto channel = OpenChannel(feed.Location());
	int port = Announce(channel.get(), feed);
	for (int i = 0; i < 150; i++)
		stranger.SendTo(port, "stray");
	feed.SendTo(port, "data");
	char buffer[16];
	int reads = 0, n = 0;
	while (n == 0 && reads < 10) {
		n = ReadWhenReady(channel.get(), buffer, sizeof(buffer));
		reads++;
	}
	EXPECT_EQ(n, 4);
	EXPECT_GT(reads, 1); // each read yields after a bounded number of drops
}

// A datagram socket bound to address:port, or -1.
int BoundSocket(const char *address, int port)
{
	int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_port = htons(static_cast<uint16_t>(port));
	a.sin_addr.s_addr = inet_addr(address);
	if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr *>(&a), sizeof(a)) != 0) {
		close(fd);
		fd = -1;
	}
	return fd;
}

void SendFrom(int fd, int port, const std::string &bytes)
{
	sockaddr_in a;
	memset(&a, 0, sizeof(a));
	a.sin_family = AF_INET;
	a.sin_port = htons(static_cast<uint16_t>(port));
	a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&a), sizeof(a));
}

// Only the peer's address and port together make a datagram the peer's; whatever a stranger
// sends, empty or longer than the read, is dropped without ending the channel, and the peer's
// datagram behind it arrives whole.
TEST(PTOPUdpChannel, StrangersDatagramsAreDroppedWhateverTheirSize)
{
	CUdpPeer feed;
	struct
	{
		const char *what;
		const char *address; // the stranger's
		bool feedsPort;      // the stranger sends from the feed's port number
		std::string bytes;
	} cases[] = {
		{"another port of the peer's address", "127.0.0.1", false, "stray"},
		{"the peer's port on another address", "127.0.0.2", true, "stray"},
		{"an empty datagram", "127.0.0.1", false, ""},
		{"a datagram longer than the read", "127.0.0.1", false, std::string(100, 's')},
	};
	for (const auto &c : cases) {
		auto channel = OpenChannel(feed.Location());
		int port = Announce(channel.get(), feed);
		int stranger = BoundSocket(c.address, c.feedsPort ? feed.Port() : 0);
		ASSERT_GE(stranger, 0) << c.what;
		SendFrom(stranger, port, c.bytes);
		feed.SendTo(port, "data");
		char buffer[16];
		int n = 0;
		for (int reads = 0; n == 0 && reads < 10; reads++)
			n = ReadWhenReady(channel.get(), buffer, sizeof(buffer));
		ASSERT_EQ(n, 4) << c.what;
		EXPECT_EQ(std::string(buffer, 4), "data") << c.what;
		EXPECT_FALSE(IsReadable(channel->GetId())) << c.what;
		close(stranger);
	}
}

TEST(PTOPUdpChannel, EmptyWriteIsRefusedWithoutSending)
{
	CUdpPeer feed;
	auto channel = OpenChannel(feed.Location());
	char nothing[1] = {0};
	EXPECT_EQ(channel->Write(0, nothing), -1);
	std::string got;
	EXPECT_FALSE(feed.Receive(&got, 50));
}

// The system picks a client socket's local port at its first write. Client sockets open
// at once must each get a port of their own: two sharing one would each miss datagrams
// meant for them, silently.
TEST(PTOPUdpChannel, ChannelsOpenAtOnceEachGetTheirOwnPortAndTheirOwnDatagrams)
{
	struct rlimit files;
	ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &files), 0);
	const int channels = static_cast<int>(std::min<rlim_t>(900, files.rlim_cur - 64));
	CUdpPeer feed;
	std::vector<std::unique_ptr<CChannel>> open;
	std::vector<int> ports;
	for (int i = 0; i < channels; i++) {
		open.push_back(OpenChannel(feed.Location()));
		ASSERT_NE(open.back(), nullptr);
		char hello[] = "x";
		ASSERT_EQ(open.back()->Write(1, hello), 1);
		ports.push_back(LocalPort(open.back()->GetId()));
	}
	ASSERT_EQ(std::set<int>(ports.begin(), ports.end()).size(), ports.size()) << "ports shared";
	for (int i = 0; i < channels; i++)
		feed.SendTo(ports[i], std::to_string(i));
	for (int i = 0; i < channels; i++) {
		char buffer[16];
		int n = ReadWhenReady(open[i].get(), buffer, sizeof(buffer));
		EXPECT_EQ(std::string(buffer, n > 0 ? n : 0), std::to_string(i)) << "port " << ports[i];
	}
}

TEST(PTOPUdpChannel, DisconnectClosesTheClientSocket)
{
	CUdpPeer feed;
	int before = CountOpenFds();
	auto channel = OpenChannel(feed.Location());
	EXPECT_EQ(CountOpenFds(), before + 1);
	EXPECT_FALSE(channel->Disconnect());
	EXPECT_EQ(CountOpenFds(), before);
	char data[] = "x";
	EXPECT_EQ(channel->Write(1, data), -1);
	channel.reset();
	EXPECT_EQ(CountOpenFds(), before);

	auto undisconnected = OpenChannel(feed.Location());
	undisconnected.reset(); // deleted without Disconnect: still no leak
	EXPECT_EQ(CountOpenFds(), before);
}

bool ResolveFeedHost(const char *host, struct in_addr *address)
{
	if (strcmp(host, "feedhost") != 0)
		return false;
	address->s_addr = htonl(INADDR_LOOPBACK);
	return true;
}

class PTOPUdpClient : public ::testing::Test
{
protected:
	void SetUp() override { g_pHostResolver = ResolveFeedHost; }
	void TearDown() override { g_pHostResolver = nullptr; }
};

TEST_F(PTOPUdpClient, HostIsLoopbackWhenAbsentLookedUpOrDotted)
{
	CUdpPeer feed;
	std::string port = std::to_string(feed.Port());
	for (std::string location : {"udpp://:" + port, "udpp://feedhost:" + port, "udpp://127.0.0.1:" + port}) {
		auto channel = OpenChannel(location);
		ASSERT_NE(channel, nullptr) << location;
		char data[] = "ping";
		EXPECT_EQ(channel->Write(4, data), 4);
		std::string got;
		EXPECT_TRUE(feed.Receive(&got)) << location;
		EXPECT_EQ(got, "ping");
	}
}

TEST_F(PTOPUdpClient, FailedLookupGivesNoChannelAndLeaksNoSocket)
{
	int before = CountOpenFds();
	for (int i = 0; i < 50; i++) {
		EXPECT_EQ(OpenChannel("udpp://nosuchhost:7000"), nullptr);
		EXPECT_EQ(OpenChannel("udpp://300.1.2.3:7000"), nullptr); // not a dotted quad
	}
	EXPECT_EQ(CountOpenFds(), before);
	CServiceName name("udpp://nosuchhost:7000");
	CPTOPUdpClient client;
	EXPECT_EQ(client.Connect(&name), nullptr);
	EXPECT_STREQ(client.GetErrorMsg(), "Can not find host by name");
}

TEST_F(PTOPUdpClient, PortZeroIsRefusedWithTheReportLine)
{
	ChildResult r = RunInChild([] {
		int before = CountOpenFds();
		if (OpenChannel("udpp://127.0.0.1:0") != nullptr || CountOpenFds() != before)
			_exit(3);
	});
	EXPECT_FALSE(r.Failed()) << r.out << r.err;
	EXPECT_NE(r.out.find("DesignError:Invalid port in line 32 of file "), std::string::npos) << r.out;
}

TEST(PTOPUdpNetworkFactory, ClaimsExactlyTheNameUdpp)
{
	CServiceName udpp("udpp://127.0.0.1:7000");
	std::unique_ptr<CClientBase> client(CNetworkFactory::GetInstance()->CreateClient(&udpp));
	EXPECT_NE(dynamic_cast<CPTOPUdpClient *>(client.get()), nullptr);

	ChildResult r = RunInChild([] {
		for (const char *location : {"UDPP://127.0.0.1:7000", "udp://127.0.0.1:7000"}) {
			CServiceName name(location);
			if (CNetworkFactory::GetInstance()->CreateClient(&name) != nullptr)
				_exit(3);
		}
	});
	EXPECT_FALSE(r.Failed()) << r.out;
}

// A server on loopback with an ephemeral port, as a feed would run it.
std::unique_ptr<CPTOPUdpServer> NewServer()
{
	CServiceName name("udpp://127.0.0.1:0");
	CServerBase *server = CNetworkFactory::GetInstance()->CreateServer(&name);
	EXPECT_NE(dynamic_cast<CPTOPUdpServer *>(server), nullptr);
	return std::unique_ptr<CPTOPUdpServer>(static_cast<CPTOPUdpServer *>(server));
}

CChannel *AcceptWhenReady(CPTOPUdpServer *server)
{
	IsReadable(server->GetId(), 2000);
	return server->Accept(0);
}

TEST(PTOPUdpServer, EachNewSenderGetsAChannelThatReadsOnlyItsDatagrams)
{
	auto server = NewServer();
	int port = server->GetLocalPort();
	ASSERT_NE(port, 0);
	CUdpPeer a, b;
	EXPECT_EQ(server->Accept(0), nullptr); // nothing waiting

	CStdoutCapture capture;
	a.SendTo(port, "a1");
	std::unique_ptr<CChannel> channelA(AcceptWhenReady(server.get()));
	ASSERT_NE(channelA, nullptr);
	EXPECT_EQ(server->Accept(0), nullptr); // a1 is A's, whose channel exists
	char buffer[16];
	ASSERT_EQ(channelA->Read(sizeof(buffer), buffer), 2);
	EXPECT_EQ(std::string(buffer, 2), "a1");

	b.SendTo(port, "b1");
	std::unique_ptr<CChannel> channelB(AcceptWhenReady(server.get()));
	ASSERT_NE(channelB, nullptr);
	a.SendTo(port, "a2");
	IsReadable(server->GetId(), 2000);
	EXPECT_EQ(channelA->Read(sizeof(buffer), buffer), 0); // b1 is at the head
	ASSERT_EQ(channelB->Read(sizeof(buffer), buffer), 2);
	EXPECT_EQ(std::string(buffer, 2), "b1");
	ASSERT_EQ(ReadWhenReady(channelA.get(), buffer, sizeof(buffer)), 2);
	EXPECT_EQ(std::string(buffer, 2), "a2");

	// A server channel answers its own peer from the shared socket.
	char reply[] = "r";
	EXPECT_EQ(channelB->Write(1, reply), 1);
	std::string got;
	ASSERT_TRUE(b.Receive(&got));
	EXPECT_EQ(got, "r");
	EXPECT_EQ(b.LastSender(), port);

	// Disconnecting a server channel leaves the shared socket open.
	channelB->Disconnect();
	a.SendTo(port, "a3");
	ASSERT_EQ(ReadWhenReady(channelA.get(), buffer, sizeof(buffer)), 2);
	channelA.reset();
	channelB.reset();
	std::string out = capture.Text();
	std::string keyA = "127.0.0.1:" + std::to_string(a.Port());
	std::string keyB = "127.0.0.1:" + std::to_string(b.Port());
	EXPECT_NE(out.find("create peer-to-peer channel ok " + keyA + "\n"), std::string::npos) << out;
	EXPECT_NE(out.find("create peer-to-peer channel ok " + keyB + "\n"), std::string::npos) << out;
	EXPECT_NE(out.find("remove peer-to-peer channel ok " + keyA + "\n"), std::string::npos) << out;
	EXPECT_NE(out.find("remove peer-to-peer channel ok " + keyB + "\n"), std::string::npos) << out;
}

TEST(PTOPUdpServer, RegistryRefusesRepeatsAndTheNullAddress)
{
	auto server = NewServer();
	sockaddr_in peer;
	memset(&peer, 0, sizeof(peer));
	peer.sin_family = AF_INET;
	CStdoutCapture capture;
	EXPECT_FALSE(server->registerClient(peer)); // 0.0.0.0
	peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
	peer.sin_port = htons(4000);
	EXPECT_TRUE(server->registerClient(peer));
	EXPECT_FALSE(server->registerClient(peer));
	server->removeClient(peer);
	EXPECT_TRUE(server->registerClient(peer));
	server->removeClient(peer);
	server->removeClient(peer); // not registered: silent
	EXPECT_EQ(capture.Text(),
		  "create peer-to-peer channel ok 127.0.0.1:4000\n"
		  "remove peer-to-peer channel ok 127.0.0.1:4000\n"
		  "create peer-to-peer channel ok 127.0.0.1:4000\n"
		  "remove peer-to-peer channel ok 127.0.0.1:4000\n");
}

TEST(PTOPUdpServer, BindFailureIsFatal)
{
	ChildResult r = RunInChild([] {
		CServiceName name("udpp://192.0.2.1:0"); // not an address of this machine
		new CPTOPUdpServer(&name);
	});
	EXPECT_TRUE(r.Failed());
	EXPECT_EQ(r.out.find("RuntimeError:Can not bind port for peer-to-peer udp CServer in line 22 of file "), 0u)
		<< r.out;
}

bool IsCloseOnExec(int fd)
{
	int flags = fcntl(fd, F_GETFD);
	return flags != -1 && (flags & FD_CLOEXEC) != 0;
}

// A program that starts another must not hand it its feeds.
TEST(PTOPUdpSockets, ClientAndServerSocketsAreCloseOnExec)
{
	CUdpPeer feed;
	auto channel = OpenChannel(feed.Location());
	ASSERT_NE(channel, nullptr);
	EXPECT_TRUE(IsCloseOnExec(channel->GetId()));
	auto server = NewServer();
	EXPECT_TRUE(IsCloseOnExec(server->GetId()));
	CStdoutCapture capture;
	feed.SendTo(server->GetLocalPort(), "hello");
	std::unique_ptr<CChannel> accepted(AcceptWhenReady(server.get()));
	ASSERT_NE(accepted, nullptr);
	EXPECT_TRUE(IsCloseOnExec(accepted->GetId()));
}

TEST(PTOPUdpServer, ClosesItsSocketWhenDestroyed)
{
	int before = CountOpenFds();
	NewServer().reset();
	EXPECT_EQ(CountOpenFds(), before);
}

} // namespace
