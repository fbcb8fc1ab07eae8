/*
 * Tests the Linux system-information collector in three forms: the plain text of eleven
 * '@'-separated items from VXR_GetRealSystemInfo, the 264-byte headed form (an 8-byte header, then
 * a 256-byte RSA block holding that text), and the AES form, whose first sixteen bytes are
 * enciphered again. Before each test the fixture clears the key-override variables and the cached
 * firmware serials. It also puts a scripted fake dmidecode first in PATH and loads the receiver's
 * private key, so tests can decrypt what the collector produced. Tests that change the network
 * namespace, host name or user run the collector in a child process and parse what it prints.
 */
#include <gtest/gtest.h>

#include <sched.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <openssl/aes.h>
#include <openssl/bn.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "clientdatacollect/linux/LinuxDataCollect.h"
#include "security/KeyFiles.h"
#include "support/ChildProcess.h"
#include "support/OpenFds.h"
#include "support/SecurityTestHelpers.h"
#include "support/TempDir.h"
#include "utility/TestHooks.h"

namespace
{
// Stands in for dmidecode, first in PATH; the real one needs root and firmware tables.
const char *FakeDmidecode =
	"#!/bin/sh\n"
	"case \"$2\" in\n"
	"4) printf 'Processor Information\\n\\tSocket Designation: CPU 0\\n\\tID: 57 06 05 00 FF FB EB BF\\n\\tVersion: Test\\n' ;;\n"
	"1) printf 'System Information\\n\\tManufacturer: Test\\n\\tSerial Number: VMware-56 4d 1e\\n\\tUUID: 1\\n' ;;\n"
	"esac\n";

// The same, noting each run (its type argument) in dmidecode.calls beside it.
const std::string CountingDmidecode = std::string(FakeDmidecode) + "echo \"$2\" >> \"$0.calls\"\n";

// One collection: the return code, the text up to its terminator, and that text split into items
// by SplitItems.
struct TText
{
	int result;
	std::string text;
	std::vector<std::string> items;
};

// Length starts at -1, so the expectation below only passes if the collector sets it to the number
// of bytes before the terminator.
TText Collect()
{
	char text[256];
	// With no terminator, strnlen stops at 256 and the text becomes 256 bytes long, which the
	// 255-byte bound in the first test then catches.
	memset(text, 0x7F, sizeof(text));
	int length = -1;
	TText collected;
	collected.result = VXR_GetRealSystemInfo(text, length);
	collected.text.assign(text, strnlen(text, sizeof(text)));
	EXPECT_EQ(length, static_cast<int>(collected.text.size()));
	collected.items = SplitItems(collected.text);
	return collected;
}

// Decrypts with PKCS#1 padding. Any failure comes back as the marker "<failed>", which the
// key-replacement test compares against.
std::string Decrypt(RSA *key, const unsigned char *cipher, int length)
{
	std::vector<unsigned char> plain(RSA_size(key));
	int n = RSA_private_decrypt(length, cipher, plain.data(), key, RSA_PKCS1_PADDING);
	return n > 0 ? std::string(reinterpret_cast<const char *>(plain.data()), n)
	             : std::string("<failed>");
}

// Header byte 2 is the year past 2000, so it gets 100 added because tm_year counts from 1900: a
// byte of 24 gives tm_year 124. Bytes 3 to 7 are the one-based month, then day, hour, minute and
// second. A tm_isdst of -1 lets mktime decide daylight time, so the result compares directly with
// time().
time_t HeaderTime(const char *header)
{
	struct tm local;
	memset(&local, 0, sizeof(local));
	local.tm_year = static_cast<unsigned char>(header[2]) + 100;
	local.tm_mon = header[3] - 1;
	local.tm_mday = header[4];
	local.tm_hour = header[5];
	local.tm_min = header[6];
	local.tm_sec = header[7];
	local.tm_isdst = -1;
	return mktime(&local);
}

class LinuxDataCollectTest : public ::testing::Test
{
protected:
	// The cached serials are cleared before the fake is written, so this test's PATH decides what
	// is read. A failed key load is fatal here, which stops the test body from running with a null
	// key.
	void SetUp() override
	{
		// Both overrides are cleared so the built-in keys apply unless a test sets its own.
		unsetenv(ORVEX_ENV_COLLECT_RSA_KEY);
		unsetenv(ORVEX_ENV_COLLECT_AES_KEY);
		// Each test reads the serials afresh, with its own PATH.
		ForgetFirmwareSerials();
		m_tools.Write("dmidecode", FakeDmidecode, 0700);
		const char *path = getenv("PATH");
		// If PATH is unset, the fallback still lets the collector find standard tools after the
		// fake one.
		m_path.reset(new CScopedEnv("PATH", m_tools.Path() + ":" + (path ? path : "/usr/bin:/bin")));
		m_receiver = ReadPrivateKey(TestKeyPath("collect_test_key.pem"));
		ASSERT_NE(m_receiver, nullptr);
	}
	// Resetting m_path restores the PATH that was in place before SetUp.
	void TearDown() override
	{
		RSA_free(m_receiver);
		m_path.reset();
	}

	// Holds the fake dmidecode and any key files a test writes; Write returns the written file's
	// path.
	CTempDir m_tools;
	std::unique_ptr<CScopedEnv> m_path;
	// The receiver's private key, owned by the fixture and freed in TearDown.
	RSA *m_receiver = nullptr;
};
} // namespace

TEST_F(LinuxDataCollectTest, TextHasElevenItemsCutToTheirLengths)
{
	TText collected = Collect();
	ASSERT_EQ(collected.items.size(), 11u) << collected.text;
	EXPECT_EQ(std::count(collected.text.begin(), collected.text.end(), '@'), 10);
	EXPECT_LE(collected.text.size(), 255u);
	const std::vector<std::string> &item = collected.items;
	EXPECT_EQ(item[0], "2");
	EXPECT_EQ(item[1].size(), 19u);
	int year, month, day, hour, minute, second;
	EXPECT_EQ(sscanf(item[1].c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &year, &month, &day, &hour, &minute, &second), 6);
	// Upper bound on each item's length; item 2 is the fixed-width 19-character timestamp.
	const size_t keeps[] = {1, 19, 15, 15, 12, 12, 9, 5, 16, 16, 10};
	for (int i = 0; i < 11; i++)
		EXPECT_LE(item[i].size(), keeps[i]) << "item " << i + 1;
	// Items 5 and 6 must be empty or lowercase hex.
	for (int i : {4, 5})
		EXPECT_TRUE(item[i].empty() || item[i].find_first_not_of("0123456789abcdef") == std::string::npos) << item[i];

	struct utsname names;
	ASSERT_EQ(uname(&names), 0);
	// Item 7 is the node name cut to 9 characters, and item 8 is the kernel release cut to 5.
	EXPECT_EQ(item[6], std::string(names.nodename).substr(0, 9));
	EXPECT_EQ(item[7], std::string(names.release).substr(0, 5));
	// Item 10 is the fake's processor ID with its spaces removed. Item 11 is expected to be
	// "VMware-56", which is shorter than the fake's full serial.
	EXPECT_EQ(item[9], "57060500FFFBEBBF");
	EXPECT_EQ(item[10], "VMware-56");

	// The disk item can only be required to be empty when neither disk node exists.
	if (access("/dev/sda", F_OK) != 0 && access("/dev/hda", F_OK) != 0) {
		EXPECT_EQ(item[8], "") << "no disk node, no disk serial";
	}

	// The result is 0 only when items 2, 3, 5, 7, 8, 9, 10 and 11 are all non-empty; items 1, 4
	// and 6 are not required.
	bool complete = true;
	for (int i : {1, 2, 4, 6, 7, 8, 9, 10})
		complete = complete && !item[i].empty();
	EXPECT_EQ(collected.result, complete ? 0 : -1);
}

// A PATH of dir alone, which holds grep but no dmidecode, whatever this machine has
// installed; false when grep cannot be found.
static bool LinkGrepAlone(const CTempDir &dir)
{
	// Links the first executable grep it finds, and reports whether the symlink succeeded.
	for (const char *grep : {"/usr/bin/grep", "/bin/grep"})
		if (access(grep, X_OK) == 0)
			return symlink(grep, (dir.Path() + "/grep").c_str()) == 0;
	return false;
}

// With no dmidecode, items 10 and 11 stay empty, and since both are required the result is -1.
TEST_F(LinuxDataCollectTest, WithoutDmidecodeProcessorAndFirmwareItemsAreEmpty)
{
	CTempDir bare;
	ASSERT_TRUE(LinkGrepAlone(bare));
	CScopedEnv path("PATH", bare.Path());
	TText collected = Collect();
	ASSERT_EQ(collected.items.size(), 11u);
	EXPECT_EQ(collected.items[9], "");
	EXPECT_EQ(collected.items[10], "");
	EXPECT_EQ(collected.result, -1);
}

// The shell's "dmidecode: not found" would land on the program's standard error at every
// login.
TEST_F(LinuxDataCollectTest, WithoutDmidecodeTheShellSaysNothingOnStandardError)
{
	CTempDir bare;
	ASSERT_TRUE(LinkGrepAlone(bare));
	// The collection runs in a child so its standard error is captured apart from the test
	// runner's own.
	ChildResult child = RunInChild([&bare] {
		CScopedEnv path("PATH", bare.Path());
		Collect();
	});
	ASSERT_FALSE(child.Failed()) << child.err;
	EXPECT_EQ(child.err.find("dmidecode"), std::string::npos) << child.err;
	EXPECT_EQ(child.err.find("not found"), std::string::npos) << child.err;
}

// A re-login collects again: it must not wait for the commands a second time. The first
// collections come from several threads at once.
TEST_F(LinuxDataCollectTest, FirmwareSerialsAreReadOncePerProcess)
{
	// The counting script appends its type argument to dmidecode.calls on each run.
	m_tools.Write("dmidecode", CountingDmidecode, 0700);
	// Each slot is written by exactly one thread, so the vector needs no lock.
	std::vector<std::vector<std::string>> seen(4 * 3);
	std::vector<std::thread> threads;
	for (int t = 0; t < 4; t++)
		threads.emplace_back([&seen, t] {
			for (int i = 0; i < 3; i++)
				seen[t * 3 + i] = Collect().items;
		});
	for (std::thread &thread : threads)
		thread.join();
	for (const std::vector<std::string> &items : seen) {
		ASSERT_EQ(items.size(), 11u);
		EXPECT_EQ(items[9], "57060500FFFBEBBF");
		EXPECT_EQ(items[10], "VMware-56");
	}
	std::ifstream calls(m_tools.Path() + "/dmidecode.calls");
	std::vector<std::string> types;
	for (std::string line; std::getline(calls, line);)
		types.push_back(line);
	// Twelve collections across four threads must leave one run for type 4, then one for type 1.
	EXPECT_EQ(types, (std::vector<std::string>{"4", "1"}));
}

TEST_F(LinuxDataCollectTest, HeadedFormCarriesHeaderAndTheTextForTheReceiver)
{
	// The extra 16 bytes, filled with 0x7F, reveal any write past the reported 264.
	char out[SYSTEM_INFO_HEADED_SIZE + 16];
	memset(out, 0x7F, sizeof(out));
	int length = 0;
	time_t before = time(nullptr);
	int result = VXR_GetSystemInfoUnAesEncode(out, length);
	time_t after = time(nullptr);
	ASSERT_EQ(length, 264);
	EXPECT_EQ(out[264], 0x7F);
	EXPECT_EQ(out[0], 1);
	// Byte 1 reads '0' on success and '3' otherwise.
	EXPECT_EQ(out[1], result == 0 ? '0' : '3');
	time_t stamped = HeaderTime(out);
	EXPECT_GE(stamped, before);
	EXPECT_LE(stamped, after);

	// The RSA block begins after the 8-byte header and spans 256 bytes.
	std::string text = Decrypt(m_receiver, reinterpret_cast<const unsigned char *>(out) + 8, 256);
	std::vector<std::string> items = SplitItems(text);
	ASSERT_EQ(items.size(), 11u) << text;
	TText again = Collect();
	ASSERT_EQ(again.items.size(), 11u);
	for (int i = 0; i < 11; i++) {
		// Item 2 is the timestamp, which may differ between the two collections.
		if (i != 1) {
			EXPECT_EQ(items[i], again.items[i]) << "item " << i + 1;
		}
	}
	EXPECT_EQ(result, again.result);
}

// The first block of the AES form deciphers to the headed form's header; the 8 bytes after
// it are ciphertext whose padding is random, so two forms never share them.
TEST_F(LinuxDataCollectTest, AesFormRoundTripsToTheHeadedForm)
{
	char form[SYSTEM_INFO_HEADED_SIZE];
	char plainForm[SYSTEM_INFO_HEADED_SIZE];
	int length = 0;
	int plainLength = 0;
	// Each form stamps its own time: both lie inside the window around the two calls.
	time_t before = time(nullptr);
	VXR_GetSystemInfo(form, length);
	VXR_GetSystemInfoUnAesEncode(plainForm, plainLength);
	time_t after = time(nullptr);
	ASSERT_EQ(length, 264);
	ASSERT_EQ(plainLength, 264);
	unsigned char first[16];
	memcpy(first, form, 16);
	// Deciphers the first 16-byte block in place; its first two bytes must match the headed form's
	// header.
	ASSERT_EQ(AES_DecodeCollectData(first), 0);
	EXPECT_EQ(memcmp(first, plainForm, 2), 0);
	for (const char *header : {reinterpret_cast<const char *>(first), static_cast<const char *>(plainForm)}) {
		EXPECT_GE(HeaderTime(header), before);
		EXPECT_LE(HeaderTime(header), after);
	}
	EXPECT_NE(memcmp(first + 8, plainForm + 8, 8), 0);
	// Once the block is put back in plain form, the RSA block after the header decrypts with the
	// receiver's key.
	memcpy(form, first, 16);
	std::string text = Decrypt(m_receiver, reinterpret_cast<const unsigned char *>(form) + 8, 256);
	EXPECT_EQ(SplitItems(text).size(), 11u) << text;

	// The receiver's own copy of the AES key undoes the step as well.
	std::vector<unsigned char> key = ReadHexFile(TestKeyPath("collect_test_aes.hex"));
	ASSERT_EQ(key.size(), 16u);
	unsigned char gathered[16];
	// Get128BitsAesKey returns the key's last byte, as this expectation requires.
	EXPECT_EQ(Get128BitsAesKey(gathered), key[15]);
	EXPECT_EQ(memcmp(gathered, key.data(), 16), 0);
	// An arbitrary single block: it is enciphered by the collector and deciphered with OpenSSL
	// using the receiver's key file.
	unsigned char block[16] = {1, '3', 26, 12, 14, 9, 5, 7, 1, 2, 3, 4, 5, 6, 7, 8};
	unsigned char copy[16];
	memcpy(copy, block, 16);
	ASSERT_EQ(AES_EncodeCollectData(copy), 0);
	AES_KEY reference;
	AES_set_decrypt_key(key.data(), 128, &reference);
	unsigned char back[16];
	AES_decrypt(copy, back, &reference);
	EXPECT_EQ(memcmp(back, block, 16), 0);
}

TEST_F(LinuxDataCollectTest, RsaFailureLeavesOnlyTheHeader)
{
	// An unreadable key file makes both forms stop after the 8-byte header, though the header
	// still carries the result code.
	CScopedEnv env(ORVEX_ENV_COLLECT_RSA_KEY, m_tools.Write("bad.pem", "not a key\n"));
	char out[SYSTEM_INFO_HEADED_SIZE];
	int length = -1;
	int result = VXR_GetSystemInfoUnAesEncode(out, length);
	EXPECT_EQ(length, 8);
	EXPECT_EQ(out[0], 1);
	EXPECT_EQ(out[1], result == 0 ? '0' : '3');
	length = -1;
	VXR_GetSystemInfo(out, length);
	EXPECT_EQ(length, 8);
}

TEST_F(LinuxDataCollectTest, RsaEncodingRefusesTextsThatDoNotFit)
{
	// PKCS#1 v1.5 padding takes 11 bytes, so a 256-byte key fits at most 245: 246 is refused and
	// leaves outLength at its sentinel 77, while 245 gives 256.
	std::vector<unsigned char> data(246, 'a');
	unsigned char out[256];
	u32 outLength = 77;
	EXPECT_EQ(RSA_EncodeCollectData(data.data(), 246, out, &outLength, 0), -1);
	EXPECT_EQ(outLength, 77u);
	EXPECT_EQ(RSA_EncodeCollectData(data.data(), 245, out, &outLength, 0), 0);
	EXPECT_EQ(outLength, 256u);
	EXPECT_EQ(Decrypt(m_receiver, out, 256), std::string(245, 'a'));
}

TEST_F(LinuxDataCollectTest, BuiltInCollectionKeyIsTheTestPublicKey)
{
	RSA *rsa = RSA_new();
	// The built-in key must share n and e with the test PEM; a 3-byte e and a zero d mean only the
	// public half is built in.
	ASSERT_EQ(getTheRsaKey(rsa, 0), 0);
	const BIGNUM *n, *e, *d, *pemN, *pemE;
	RSA_get0_key(rsa, &n, &e, &d);
	RSA_get0_key(m_receiver, &pemN, &pemE, nullptr);
	EXPECT_EQ(BN_cmp(n, pemN), 0);
	EXPECT_EQ(BN_cmp(e, pemE), 0);
	EXPECT_EQ(BN_num_bytes(e), 3);
	EXPECT_TRUE(BN_is_zero(d));
	RSA_free(rsa);
}

TEST_F(LinuxDataCollectTest, CollectionKeyFilesReplaceTheBuiltInKeys)
{
	RSA *fresh = RSA_new();
	BIGNUM *e = BN_new();
	BN_set_word(e, 65537);
	// A fresh 2048-bit pair; only its public half is written for the collector to read.
	ASSERT_EQ(RSA_generate_key_ex(fresh, 2048, e, nullptr), 1);
	BN_free(e);
	std::string pubPath = m_tools.Path() + "/fresh_pub.pem";
	FILE *fp = fopen(pubPath.c_str(), "w");
	PEM_write_RSA_PUBKEY(fp, fresh);
	fclose(fp);

	CScopedEnv rsaEnv(ORVEX_ENV_COLLECT_RSA_KEY, pubPath);
	CScopedEnv aesEnv(ORVEX_ENV_COLLECT_AES_KEY, m_tools.Write("aes.hex", "00CF3BA3E3CC6CC2887CA4115725F521\n"));
	char form[SYSTEM_INFO_HEADED_SIZE];
	int length = 0;
	VXR_GetSystemInfo(form, length);
	ASSERT_EQ(length, 264);
	unsigned char key[16];
	for (int i = 0; i < 16; i++)
		key[i] = static_cast<unsigned char>(i);
	AES_KEY reference;
	AES_set_decrypt_key(key, 128, &reference);
	// The AES form's first block deciphers with the 00..0F key from aes.hex.
	AES_decrypt(reinterpret_cast<const unsigned char *>(form),
	            reinterpret_cast<unsigned char *>(form), &reference);
	EXPECT_EQ(form[0], 1);
	EXPECT_EQ(
		SplitItems(Decrypt(fresh, reinterpret_cast<const unsigned char *>(form) + 8, 256)).size(),
		11u);
	// The RSA block now opens only with the fresh private key, not with the receiver's.
	EXPECT_EQ(Decrypt(m_receiver, reinterpret_cast<const unsigned char *>(form) + 8, 256),
	          "<failed>");

	// Overrides the earlier AES variable. A key file too short for 16 bytes makes both AES calls
	// fail with -1.
	CScopedEnv badAes(ORVEX_ENV_COLLECT_AES_KEY, m_tools.Write("short.hex", "0001020304\n"));
	unsigned char block[16] = {0};
	EXPECT_EQ(AES_EncodeCollectData(block), -1);
	EXPECT_EQ(AES_DecodeCollectData(block), -1);
	RSA_free(fresh);
}

TEST_F(LinuxDataCollectTest, ChangeCharArrayOrderReversesInPlace)
{
	unsigned char bytes[] = {1, 2, 3, 4, 5};
	ChangeCharArrayOrder(bytes, 5);
	EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 5), (std::vector<unsigned char>{5, 4, 3, 2, 1}));
	// Only the first n bytes are reversed: with n = 4, {5,4,3,2,1} becomes {2,3,4,5,1}. Calls with
	// 0 and 1 change nothing.
	ChangeCharArrayOrder(bytes, 4);
	EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + 5), (std::vector<unsigned char>{2, 3, 4, 5, 1}));
	ChangeCharArrayOrder(bytes, 0);
	ChangeCharArrayOrder(bytes, 1);
	EXPECT_EQ(bytes[0], 2);
}

TEST_F(LinuxDataCollectTest, HundredCollectionsLeaveDescriptorCountUnchanged)
{
	char out[SYSTEM_INFO_HEADED_SIZE];
	int length = 0;
	// A first collection runs before the count, so any descriptor kept open after one call is
	// already counted.
	VXR_GetSystemInfo(out, length);
	int before = CountOpenFds();
	for (int i = 0; i < 100; i++)
		VXR_GetSystemInfoUnAesEncode(out, length);
	EXPECT_EQ(CountOpenFds(), before);
}

// In a network namespace of its own the process sees at most a loopback interface.
TEST_F(LinuxDataCollectTest, LoopbackOnlyMachineGivesEmptyNetworkItems)
{
	ChildResult child = RunInChild([] {
		// Creating a network namespace needs privilege; without it the child prints SKIP.
		if (unshare(CLONE_NEWNET) != 0) {
			printf("SKIP\n");
			return;
		}
		char text[256];
		int length = 0;
		int result = VXR_GetRealSystemInfo(text, length);
		printf("%d|%s\n", result, text);
	});
	ASSERT_FALSE(child.Failed()) << child.err;
	if (child.out.rfind("SKIP", 0) == 0)
		GTEST_SKIP() << "no network namespaces here";
	size_t bar = child.out.find('|');
	ASSERT_NE(bar, std::string::npos) << child.out;
	// Items 3 to 6 are empty, and since items 3 and 5 are required the result is -1.
	EXPECT_EQ(child.out.substr(0, bar), "-1");
	std::string text = child.out.substr(bar + 1);
	// Removes the newline printed after the text.
	text.erase(text.find_last_not_of('\n') + 1);
	std::vector<std::string> items = SplitItems(text);
	ASSERT_EQ(items.size(), 11u) << text;
	for (int i = 2; i <= 5; i++)
		EXPECT_EQ(items[i], "") << "item " << i + 1;
}

TEST_F(LinuxDataCollectTest, LongHostNameIsCarriedAsItsFirstNineCharacters)
{
	ChildResult child = RunInChild([] {
		// A 17-character host name set inside a private UTS namespace.
		if (unshare(CLONE_NEWUTS) != 0 || sethostname("abcdefghijklmnopq", 17) != 0) {
			printf("SKIP\n");
			return;
		}
		char text[256];
		int length = 0;
		VXR_GetRealSystemInfo(text, length);
		printf("%s\n", text);
	});
	ASSERT_FALSE(child.Failed()) << child.err;
	if (child.out.rfind("SKIP", 0) == 0)
		GTEST_SKIP() << "no UTS namespaces here";
	std::vector<std::string> items = SplitItems(child.out.substr(0, child.out.find('\n')));
	ASSERT_EQ(items.size(), 11u);
	EXPECT_EQ(items[6], "abcdefghi");
}

TEST_F(LinuxDataCollectTest, UnprivilegedCollectionDegradesWithoutFailing)
{
	ChildResult child = RunInChild([] {
		// Needs root to change identity; the group is set first because after setuid the process
		// could no longer change it.
		if (getuid() != 0 || setgid(65534) != 0 || setuid(65534) != 0) {
			printf("SKIP\n");
			return;
		}
		char out[SYSTEM_INFO_HEADED_SIZE];
		int length = 0;
		VXR_GetSystemInfoUnAesEncode(out, length);
		char text[256];
		int textLength = 0;
		int result = VXR_GetRealSystemInfo(text, textLength);
		printf("%d|%d|%s\n", length, result, text);
	});
	ASSERT_FALSE(child.Failed()) << child.err;
	if (child.out.rfind("SKIP", 0) == 0)
		GTEST_SKIP() << "needs root to drop privileges";
	std::string line = child.out.substr(0, child.out.find('\n'));
	// Unprivileged, the headed form still has its full 264 bytes, while the text is incomplete and
	// returns -1.
	EXPECT_EQ(line.substr(0, 7), "264|-1|") << line;
	EXPECT_EQ(SplitItems(line.substr(7)).size(), 11u) << line;
}
