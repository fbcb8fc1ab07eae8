/*
 * Tests CServiceName parsing against a table of locations. Each case is parsed with stdout
 * captured, and every accessor and the printed fault are compared. Parse faults print a
 * RuntimeError line and the process goes on, while an empty location is a DesignError that ends
 * the process. GetMaskedLocation hides a proxy password whatever its form.
 */
#include <gtest/gtest.h>

#include <string>

#include "network/ServiceName.h"
#include "support/ChildProcess.h"
#include "support/StdoutCapture.h"

namespace {

// For an invalid case every parsed field is expected empty or 0, while GetLocation still gives the
// original text.
struct LocationCase
{
	const char *text;
	bool valid;
	const char *network;
	const char *host;
	int port;
	const char *path;
	const char *proxyType;
	const char *proxyUser;
	const char *proxyPassword;
	const char *proxyHost;
	int proxyPort;
	const char *printed; // report line fragment printed for a fault, "" for none
};

// Port digits are read up to the first non-digit ("99ab" gives 99). A text without "://" but also
// without ':' is valid with the whole text as network name. The path is everything after the host
// and port. For socks schemes the path is further split into user, password (all after the first
// colon, so "p:q"), host and a port that must lie in 1 to 65535.
const LocationCase kLocations[] = {
	{"tcp://10.0.0.5:443", true, "tcp", "10.0.0.5", 443, "", "", "", "", "", 0, ""},
	{"tcp://front.local:443/x/y", true, "tcp", "front.local", 443, "x/y", "", "", "", "", 0, ""},
	{"udpp://10.0.0.5:444", true, "udpp", "10.0.0.5", 444, "", "", "", "", "", 0, ""},
	{"plainname", true, "plainname", "", 0, "", "", "", "", "", 0, ""},
	{"tcp://:443", true, "tcp", "", 443, "", "", "", "", "", 0, ""},
	{"tcp://10.0.0.5", true, "tcp", "10.0.0.5", 0, "", "", "", "", "", 0, ""},
	{"tcp://10.0.0.5:99ab", true, "tcp", "10.0.0.5", 99, "", "", "", "", "", 0, ""},
	{"tcp://10.0.0.5:65535", true, "tcp", "10.0.0.5", 65535, "", "", "", "", "", 0, ""},
	{"tcp:10.0.0.5:1", false, "", "", 0, "", "", "", "", "", 0, "Invalid location"},
	{"tcp://10.0.0.5:70000", false, "", "", 0, "", "", "", "", "", 0, "Invalid location"},
	{"tcp://10.0.0.5:-1", false, "", "", 0, "", "", "", "", "", 0, "Invalid location"},
	{"socks5://10.0.0.5:443/u:p@10.0.0.9:108", true, "socks5", "10.0.0.5", 443,
	 "u:p@10.0.0.9:108", "socks5", "u", "p", "10.0.0.9", 108, ""},
	{"socks4://10.0.0.5:443/10.0.0.9:108", true, "socks4", "10.0.0.5", 443, "10.0.0.9:108",
	 "socks4", "", "", "10.0.0.9", 108, ""},
	{"socks4a://10.0.0.5:443/10.0.0.9:108", true, "socks4a", "10.0.0.5", 443, "10.0.0.9:108",
	 "socks4a", "", "", "10.0.0.9", 108, ""},
	{"socks5://10.0.0.5:443/u@10.0.0.9:108", true, "socks5", "10.0.0.5", 443,
	 "u@10.0.0.9:108", "socks5", "u", "", "10.0.0.9", 108, ""},
	{"socks5://10.0.0.5:443/u:p:q@10.0.0.9:108", true, "socks5", "10.0.0.5", 443,
	 "u:p:q@10.0.0.9:108", "socks5", "u", "p:q", "10.0.0.9", 108, ""},
	{"socks5://10.0.0.5:443/u@10.0.0.9", false, "", "", 0, "", "", "", "", "", 0, "Invalid proxy"},
	{"socks5://10.0.0.5:443/10.0.0.9:0", false, "", "", 0, "", "", "", "", "", 0, "Invalid proxy"},
	{"socks5://10.0.0.5:443/10.0.0.9:70000", false, "", "", 0, "", "", "", "", "", 0,
	 "Invalid proxy"},
	{"socks6://10.0.0.5:443/10.0.0.9:108", false, "", "", 0, "", "", "", "", "", 0,
	 "Invalid proxy type"},
};

TEST(ServiceName, ParsesTheLocationTable)
{
	for (const LocationCase &c : kLocations) {
		SCOPED_TRACE(c.text);
		// A fresh capture per case keeps each case's output apart.
		CStdoutCapture capture;
		CServiceName name(c.text);
		std::string out = capture.Text();
		EXPECT_EQ(c.valid, name.IsValid());
		EXPECT_STREQ(c.text, name.GetLocation());
		EXPECT_STREQ(c.network, name.GetNetworkName());
		EXPECT_STREQ(c.host, name.GetServerHost());
		EXPECT_EQ(c.port, name.GetPort());
		EXPECT_STREQ(c.path, name.GetPath());
		EXPECT_STREQ(c.proxyType, name.GetProxyType());
		EXPECT_STREQ(c.proxyUser, name.GetProxyUser());
		EXPECT_STREQ(c.proxyPassword, name.GetProxyPassword());
		EXPECT_STREQ(c.proxyHost, name.GetProxyHost());
		EXPECT_EQ(c.proxyPort, name.GetProxyPort());
		// An empty expected fragment means the parse must print nothing at all.
		if (c.printed[0] == '\0') {
			EXPECT_EQ("", out);
		} else {
			EXPECT_EQ(0u, out.find(std::string("RuntimeError:") + c.printed + " in line "))
				<< out;
		}
	}
}

TEST(ServiceName, FaultyLocationDoesNotStopTheProcess)
{
	// Runs in a child process so that the two faulty parses cannot end the test process;
	// r.Failed() and r.out show how the child fared.
	ChildResult r = RunInChild([] {
		CServiceName bad("socks6://10.0.0.5:443/10.0.0.9:108");
		CServiceName alsoBad("tcp:10.0.0.5:1");
	});
	EXPECT_FALSE(r.Failed());
	EXPECT_NE(std::string::npos, r.out.find("RuntimeError:Invalid proxy type in line "));
	EXPECT_NE(std::string::npos, r.out.find("RuntimeError:Invalid location in line "));
}

TEST(ServiceName, EmptyLocationIsADesignError)
{
	ChildResult r = RunInChild([] { CServiceName empty(""); });
	// The empty location ends the child instead of letting it exit normally.
	EXPECT_FALSE(r.exited);
	EXPECT_EQ(0u, r.out.find("DesignError:empty location for service name in line "));
}

TEST(ServiceName, MasksTheProxyPassword)
{
	// A password becomes "***" whatever its length, and a password holding colons is masked whole.
	CServiceName withPassword("socks5://10.0.0.5:443/user:secret@10.0.0.9:108");
	EXPECT_STREQ("socks5://10.0.0.5:443/user:***@10.0.0.9:108", withPassword.GetMaskedLocation());
	CServiceName colonPassword("socks5://10.0.0.5:443/u:se:cret@10.0.0.9:108");
	EXPECT_STREQ("socks5://10.0.0.5:443/u:***@10.0.0.9:108", colonPassword.GetMaskedLocation());
	// Without a password the location is unchanged.
	CServiceName userOnly("socks5://10.0.0.5:443/user@10.0.0.9:108");
	EXPECT_STREQ("socks5://10.0.0.5:443/user@10.0.0.9:108", userOnly.GetMaskedLocation());
	CServiceName plain("tcp://10.0.0.5:443");
	EXPECT_STREQ("tcp://10.0.0.5:443", plain.GetMaskedLocation());
	CStdoutCapture capture;
	// Even a location rejected for its proxy keeps the password out of its printed fault and its
	// masked form.
	CServiceName badProxy("socks5://10.0.0.5:443/user:secret@10.0.0.9");
	std::string out = capture.Text();
	EXPECT_EQ(std::string::npos, out.find("secret"));
	EXPECT_STREQ("socks5://10.0.0.5:443/user:***@10.0.0.9", badProxy.GetMaskedLocation());
}

} // namespace
