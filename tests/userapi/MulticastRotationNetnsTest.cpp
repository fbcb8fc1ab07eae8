// The rotation over interfaces where only the last one tried can hear the sender: in a
// network namespace of its own (unprivileged where the kernel allows it) with a veth pair
// v0 10.2.0.1 / v1 10.2.0.2 and a sender going out through 10.2.0.2, a member joined on
// 10.2.0.1 or on lo hears nothing (Linux drops a looped copy whose source is local) and one
// joined on 10.2.0.2 hears it. Skipped, with the reason, where no such namespace can be made.
#include <errno.h>
#include <fcntl.h>
#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "event/SelectReactor.h"
#include "MdSubHarness.h"
#include "support/ChildProcess.h"
#include "support/MulticastSender.h"
#include "support/WaitFor.h"
#include "network/Channel.h"
#include "userapi/MulticastMDUserApiImplBase.h"

namespace
{

const int EVENT_TEST_BARRIER = 0x7E57;

bool WriteFile(const char *path, const std::string &text)
{
	int fd = open(path, O_WRONLY | O_CLOEXEC);
	if (fd < 0)
		return false;
	bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
	close(fd);
	return written;
}

// Into a new network namespace (and a user namespace when not privileged): "" or why not.
std::string EnterNetworkNamespace()
{
	if (unshare(CLONE_NEWNET) == 0)
		return std::string();
	uid_t uid = getuid();
	gid_t gid = getgid();
	if (unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0)
		return std::string("unshare: ") + strerror(errno);
	WriteFile("/proc/self/setgroups", "deny");
	if (!WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1\n") ||
	    !WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1\n"))
		return "no identity mapping in the user namespace";
	return std::string();
}

// Runs in the child; prints "SKIP: <why>", or "FAIL: <what>", or "ROTATION OK".
void RotationInNamespace()
{
	std::string why = EnterNetworkNamespace();
	if (!why.empty()) {
		printf("SKIP: %s\n", why.c_str());
		return;
	}
	if (system("ip link set lo up && ip link add v0 type veth peer name v1 && "
		   "ip addr add 10.2.0.1/24 dev v0 && ip addr add 10.2.0.2/24 dev v1 && "
		   "ip link set v0 up && ip link set v1 up") != 0) {
		printf("SKIP: no veth pair in the namespace\n");
		return;
	}
	CHandClock clock;
	CTestLink link;
	CMulticastSender sender("10.2.0.2", 0, CMulticastSender::RandomGroup(), "10.2.0.2");
	if (!sender.IsOpen()) {
		printf("FAIL: no sender on 10.2.0.2\n");
		return;
	}
	CSelectReactor *reactor = new CSelectReactor;
	CMulticastMDUserApiImplBase *api = new CMulticastMDUserApiImplBase(reactor, &link);
	api->Init();
	CFTDMulticastGroupInfoField group;
	memset(&group, 0, sizeof(group));
	snprintf(group.GroupIP, sizeof(group.GroupIP), "%s", sender.GetGroup().c_str());
	group.GroupPort = sender.GetPort();
	snprintf(group.SourceIP, sizeof(group.SourceIP), "10.2.0.2");
	// The TCP session runs over v0: its address is tried first.
	class CV0Channel : public CChannel
	{
	public:
		CV0Channel() : CChannel(CHANNEL_TYPE_STREAM, Open()) {}
		~CV0Channel() override { close(GetId()); }

	protected:
		int ReadImp(int, char *) override { return 0; }
		int WriteImp(int length, char *) override { return length; }
		bool AvailableImp() override { return true; }
		bool DisconnectImp() override { return true; }
		bool CheckConnectionImp() override { return true; }

	private:
		static int Open()
		{
			int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
			struct sockaddr_in address;
			memset(&address, 0, sizeof(address));
			address.sin_family = AF_INET;
			address.sin_addr.s_addr = inet_addr("10.2.0.1");
			bind(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address));
			address.sin_port = htons(9);
			connect(fd, reinterpret_cast<struct sockaddr *>(&address), sizeof(address));
			return fd;
		}
	} channel;
	api->NotifyGroupStatus(&group, &channel);

	const std::string g = sender.GetGroup();
	std::string seen;
	const char *fail = nullptr;
	for (int round = 0; round < 3 && fail == nullptr; round++) {
		if (round > 0)
			clock.Advance(MULTICAST_JOIN_WAIT_MS);
		std::string device;
		if (!WaitFor(
			    [&] {
				    std::vector<std::string> now = MemberDevices(g);
				    if (now.size() != 1 || seen.find(now[0]) != std::string::npos)
					    return false;
				    device = now[0];
				    return true;
			    },
			    5000)) {
			fail = "no next interface joined";
			break;
		}
		seen += device + " ";
		sender.Send(DepthRecord({{"InstrumentID", "IF2601"}}));
		for (int i = 0; i < 3; i++)
			api->SendEvent(EVENT_TEST_BARRIER, 0, nullptr);
		size_t expected = device == "v1" ? 1 : 0;
		if (device == "v1" && !WaitFor([&] { return link.ReadyNotices().size() == 1; }, 5000))
			fail = "joined on v1 and heard nothing";
		else if (link.ReadyNotices().size() != expected)
			fail = "heard the sender on an interface that cannot hear it";
	}
	api->Release();
	if (fail != nullptr)
		printf("FAIL: %s (joined: %s)\n", fail, seen.c_str());
	else if (seen != "v0 lo v1 ")
		printf("FAIL: joined in the order %s\n", seen.c_str());
	else
		printf("ROTATION OK\n");
}

TEST(MulticastRotation, FirstInterfaceSilentTheNextOneHearsAfterTenSeconds)
{
	ChildResult result = RunInChild(RotationInNamespace);
	ASSERT_FALSE(result.Failed()) << result.out << result.err;
	if (result.out.find("SKIP: ") == 0)
		GTEST_SKIP() << result.out;
	EXPECT_NE(result.out.find("ROTATION OK"), std::string::npos) << result.out;
}

} // namespace
