/*
 * Runs one FTDC request and answer through the session factory over plain TCP, TLS and each SOCKS
 * version, each time against a CFakeFront. The factory turns every channel into a CFTDCSession and
 * keeps the connected one in an atomic for the test thread. It also records handled packages under
 * a lock. Converse drives the exchange, and the transport tests vary only the location and check
 * the server in between.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "support/FactoryHarness.h"
#include "support/TempDir.h"
#include "support/TestCertificates.h"
#include "support/TestSocksProxy.h"
#include "support/TestTlsServer.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "ftdcprotocol/FTDCSession.h"
#include "ftdcprotocol/FTDCSessionCallback.h"
#include "support/FTDCWire.h"
#include "support/FakeFront.h"

namespace {

// The factory as the user API uses it: each channel becomes an FTDC session with a 120 s
// heartbeat time-out and a package handler.
class CFtdcFactory : public CAPISessionFactory, public CFTDCSessionCallback
{
public:
	CFtdcFactory(CReactor *reactor, int maxSession) : CAPISessionFactory(reactor, maxSession) {}

	CSession *CreateSession(CChannel *channel, bool) override
	{
		// Every channel gets a session with a 120 s heartbeat time-out, handing its packages to
		// this factory.
		CFTDCSession *session = new CFTDCSession(m_pReactor, channel);
		session->SetHeartbeatTimeout(120);
		session->RegisterPackageHandler(this);
		return session;
	}
	void OnSessionConnected(CSession *session) override
	{
		CAPISessionFactory::OnSessionConnected(session);
		// current is set after the base class has handled the connection, and cleared before it
		// handles a disconnect.
		current = static_cast<CFTDCSession *>(session);
		connected++;
	}
	void OnSessionDisconnected(CSession *session, int reason) override
	{
		current = nullptr;
		CAPISessionFactory::OnSessionDisconnected(session, reason);
	}
	int HandlePackage(CFTDCPackage *package, CFTDCSession *) override
	{
		std::lock_guard<std::mutex> g(lock);
		handled.push_back({package->m_FTDCHeader.TransactionId, std::string(package->Address(), package->Length())});
		return 0;
	}
	std::vector<std::pair<uint32_t, std::string>> Handled()
	{
		std::lock_guard<std::mutex> g(lock);
		return handled;
	}

	std::atomic<CFTDCSession *> current{nullptr};
	std::atomic<int> connected{0};
	std::mutex lock; // guards handled
	std::vector<std::pair<uint32_t, std::string>> handled;
};

typedef BasicHarness<CFtdcFactory> FtdcHarness;

// Builds the package as CTestClient::Send does, with a fixed reserve of 1000, and sends it from
// the calling thread.
int SendFromProgramThread(CFTDCSession *session, uint32_t tid, const std::string &body, uint32_t requestId)
{
	CFTDCPackage package;
	package.ConstructAllocate(FTDC_PACKAGE_MAX_SIZE, 1000);
	package.PreparePackage(tid, FTDC_CHAIN_LAST, 12);
	package.AllocateMax();
	memcpy(package.Address(), body.data(), body.size());
	package.Truncate(static_cast<int>(body.size()));
	package.SetRequestId(requestId);
	return session->SendRequestPackage(&package);
}

// One conversation: a request up, an answer down, through whatever lies between.
void Converse(CFakeFront &front, const std::string &location)
{
	front.Listen();
	FtdcHarness h;
	h.factory->RegisterConnecter(location.c_str());
	h.factory->Start();
	// Waits for the connect callback, so current is set, and then for the front to count the
	// connection.
	ASSERT_TRUE(WaitFor([&] { return h.factory->connected.load() == 1; }));
	ASSERT_TRUE(front.WaitForConnections(1));

	std::string member = "broker-01";
	// The 9-byte "broker-01" gets two NULs to fill its 11 bytes.
	member.resize(11, '\0');
	std::string body = FTDCWire::Record(0x0102, member);
	ASSERT_EQ(0, SendFromProgramThread(h.factory->current.load(), 0x3000, body, 7));
	ASSERT_TRUE(front.WaitForPackages(1));
	TFrontPackage up = front.Received()[0];
	EXPECT_EQ(0x3000u, up.header.TransactionId);
	EXPECT_EQ(7u, up.header.RequestId);
	EXPECT_EQ(body, up.body);

	// The answer carries tid 0x3001 in series 0, so it reaches HandlePackage.
	ASSERT_EQ(0, front.SendPackage(0, 0x3001, body, 0, 0, 7));
	ASSERT_TRUE(WaitFor([&] { return h.factory->Handled().size() == 1; }));
	EXPECT_EQ(0x3001u, h.factory->Handled()[0].first);
	EXPECT_EQ(body, h.factory->Handled()[0].second);
}

TEST(FtdcOverTransports, SessionRunsOverPlainTcp)
{
	CFakeFront front;
	Converse(front, front.GetLocation());
}

TEST(FtdcOverTransports, SessionRunsOverTls)
{
	CTempDir dir;
	TestAuthority authority;
	// The test authority's CA file is named in the environment for the TLS client, and removed
	// after both cases.
	setenv("ORVEX_TLS_CA_FILE", authority.WritePem(dir.Path()).c_str(), 1);
	{
		CFakeFront front;
		TestTlsServer tls(authority.Issue("DNS:localhost,IP:127.0.0.1"), TlsServerMode::Relay, front.GetPort());
		SCOPED_TRACE("address");
		Converse(front, "ssl://127.0.0.1:" + std::to_string(tls.Port()));
		EXPECT_EQ(1, tls.Handshakes());
	}
	{
		CFakeFront front;
		// The second certificate has only the name and is reached by name, so the server sees
		// localhost as the requested server name.
		TestTlsServer tls(authority.Issue("DNS:localhost"), TlsServerMode::Relay, front.GetPort());
		SCOPED_TRACE("name");
		Converse(front, "ssl://localhost:" + std::to_string(tls.Port()));
		EXPECT_EQ("localhost", tls.LastServerName());
	}
	unsetenv("ORVEX_TLS_CA_FILE");
}

TEST(FtdcOverTransports, SessionRunsThroughEachSocksVersion)
{
	struct Case
	{
		const char *type;
		const char *destination;
		const char *credentials;
	} cases[] = {
		{"socks4", "127.0.0.1", "trader@"},
		{"socks4a", "localhost", ""},
		{"socks5", "localhost", "trader:secret@"},
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(c.type);
		CFakeFront front;
		TestSocksProxy proxy("trader", "secret");
		std::string location = std::string(c.type) + "://" + c.destination + ":" + std::to_string(front.GetPort()) +
		                       "/" + c.credentials + "127.0.0.1:" + std::to_string(proxy.Port());
		Converse(front, location);
		EXPECT_EQ(1, proxy.Connections());
		std::vector<std::string> requests = proxy.Requests();
		ASSERT_FALSE(requests.empty());
		// The first request byte is the SOCKS version. c.type[5] is the digit after "socks", so
		// socks5 expects 5 and both socks4 forms expect 4.
		EXPECT_EQ(c.type[5] == '5' ? 5 : 4, requests[0][0]);
	}
}

} // namespace
