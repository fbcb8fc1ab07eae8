/*
 * Checks CListenCtrl on a real TCP server. It reports the server's socket as its read id and 0 as
 * its write id, and HandleInput returns -1 while no connection waits. Once the control is
 * registered on a running reactor, each of three client connections reaches OnConnected.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>

#include "network/Channel.h"
#include "network/ListenCtrl.h"
#include "network/ServiceName.h"
#include "event/SelectReactor.h"
#include "tcpnetwork/TcpClient.h"
#include "tcpnetwork/TcpServer.h"

namespace {

class CCountingListener : public CListenCtrl
{
public:
	CCountingListener(CReactor *reactor, CServerBase *server) : CListenCtrl(reactor, server) {}
	// This OnConnected takes each accepted channel, disconnects and deletes it, and counts it. The
	// count is atomic because the reactor thread raises it while the test thread reads it.
	int OnConnected(CChannel *channel) override
	{
		channel->Disconnect();
		delete channel;
		accepted++;
		return 0;
	}
	std::atomic<int> accepted{0};
};

TEST(ListenCtrl, HandsEveryAcceptedChannelToItsOwner)
{
	CSelectReactor reactor;
	CServiceName where("tcp://127.0.0.1:0");
	CTcpServer *server = new CTcpServer(&where);
	int port = server->GetLocalPort();
	CCountingListener listener(&reactor, server);
	int r = -1, w = -1;
	listener.GetIds(&r, &w);
	EXPECT_EQ(server->GetId(), r);
	EXPECT_EQ(0, w);
	EXPECT_EQ(-1, listener.HandleInput()); // nobody waiting
	reactor.RegisterIO(&listener);
	reactor.Create();
	CServiceName target(("tcp://127.0.0.1:" + std::to_string(port)).c_str());
	for (int i = 0; i < 3; i++) {
		CTcpClient client;
		CChannel *ch = client.Connect(&target);
		ASSERT_NE(nullptr, ch);
		ch->Disconnect();
		delete ch;
	}
	// Polls for up to 400 × 5 ms = 2 s for the three accepts.
	for (int i = 0; i < 400 && listener.accepted.load() < 3; i++)
		usleep(5000);
	EXPECT_EQ(3, listener.accepted.load());
	reactor.Stop(0);
	reactor.Join();
}

} // namespace
