/*
 * Tests the CNetworkFactory singleton: which location schemes it makes clients, channels and
 * servers for, with names matched whole and case-sensitively. An unknown scheme yields null,
 * prints a RuntimeError line and closes a descriptor handed in. A location that failed to parse
 * yields null silently, since the parse already printed its fault.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "network/ClientBase.h"
#include "network/NetworkFactory.h"
#include "network/ServiceName.h"
#include "support/StdoutCapture.h"
#include "tcpnetwork/TcpClient.h"

namespace {

TEST(NetworkFactory, TcpIsServedAndMatchedWhole)
{
	CServiceName tcp("tcp://127.0.0.1:1");
	CClientBase *client = CNetworkFactory::GetInstance()->CreateClient(&tcp);
	ASSERT_NE(nullptr, client);
	// The client made for "tcp" must be a CTcpClient.
	EXPECT_NE(nullptr, dynamic_cast<CTcpClient *>(client));
	delete client;
}

TEST(NetworkFactory, CarriesExactlyTheNamesItMakesClientsForAndSaysSoQuietly)
{
	// No TLS transport in this program, as in the market-data library; names match whole,
	// case included. Only the UDP market data's clients carry datagrams.
	const struct
	{
		const char *location;
		bool carried;
		bool datagrams;
	} cases[] = {{"tcp://127.0.0.1:1", true, false},
		     {"socks4://127.0.0.1:1/127.0.0.1:2", true, false},
		     {"socks4a://127.0.0.1:1/127.0.0.1:2", true, false},
		     {"socks5://127.0.0.1:1/127.0.0.1:2", true, false},
		     {"udpp://127.0.0.1:1", true, true},
		     {"ssl://127.0.0.1:1", false, false},
		     {"TCP://127.0.0.1:1", false, false},
		     {"UDPP://127.0.0.1:1", false, false},
		     {"tpc://127.0.0.1:1", false, false},
		     {"tcpx://127.0.0.1:1", false, false}};
	for (const auto &c : cases) {
		SCOPED_TRACE(c.location);
		CServiceName name(c.location);
		CStdoutCapture asking;
		// The two questions must print nothing; CreateClient then gives a client exactly for the
		// carried names.
		EXPECT_EQ(c.carried, CNetworkFactory::GetInstance()->CarriesClient(&name));
		EXPECT_EQ(c.datagrams, CNetworkFactory::GetInstance()->CarriesDatagrams(&name));
		EXPECT_EQ("", asking.Text());
		CStdoutCapture creating;
		CClientBase *client = CNetworkFactory::GetInstance()->CreateClient(&name);
		EXPECT_EQ(c.carried, client != nullptr);
		delete client;
	}
}

TEST(NetworkFactory, UnknownSchemeGivesNoChannelAndKeepsRunning)
{
	// "udp" fronts from a name-server reply, and "ssl" where no TLS transport is built in.
	for (const char *text : {"udp://10.0.0.1:80", "ssl://10.0.0.1:80", "tcpx://10.0.0.1:80",
	                         "tc://10.0.0.1:80"}) {
		SCOPED_TRACE(text);
		CServiceName name(text);
		CStdoutCapture capture;
		EXPECT_EQ(nullptr, CNetworkFactory::GetInstance()->CreateChannel(&name));
		EXPECT_EQ(nullptr, CNetworkFactory::GetInstance()->CreateServer(&name));
		std::string out = capture.Text();
		// The output must begin with the RuntimeError line, not merely contain it.
		EXPECT_EQ(0u, out.find("RuntimeError:Unknown channel in CServiceName in line "));
	}
}

TEST(NetworkFactory, UnknownSchemeClosesTheGivenDescriptor)
{
	int sv[2];
	ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM, 0, sv));
	CServiceName name("udp://10.0.0.1:80");
	CStdoutCapture capture;
	// Given an existing descriptor and an unknown scheme, CreateChannel closes that descriptor, so
	// F_GETFD on it then fails with -1.
	EXPECT_EQ(nullptr, CNetworkFactory::GetInstance()->CreateChannel(&name, sv[0]));
	EXPECT_EQ(-1, fcntl(sv[0], F_GETFD));
	close(sv[1]);
}

TEST(NetworkFactory, UnparsedLocationIsDroppedQuietly)
{
	CStdoutCapture parsing;
	// The parse prints "Invalid location"; the later CreateChannel prints nothing, so the fault is
	// reported once.
	CServiceName bad("tcp:10.0.0.5:1");
	std::string parse = parsing.Text();
	CStdoutCapture creating;
	EXPECT_EQ(nullptr, CNetworkFactory::GetInstance()->CreateChannel(&bad));
	EXPECT_EQ("", creating.Text());
	EXPECT_NE(std::string::npos, parse.find("Invalid location"));
}

} // namespace
