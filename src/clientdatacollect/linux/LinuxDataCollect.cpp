/*
 * Gathers this machine's items from the clock, uname, network ioctls, disk identity queries and
 * two dmidecode commands, and joins them through CollectParsers. It then wraps the text for
 * sending: RSA-encrypted behind an 8-byte header, and for VXR_GetSystemInfo with the first 16
 * bytes also AES-enciphered. Keys come from key files when one is set, else from the built-in
 * tables. The processor and firmware serials are kept under a mutex after the first collection,
 * and ForgetFirmwareSerials clears them so the next collection runs the commands again.
 */
#include "clientdatacollect/linux/LinuxDataCollect.h"

#include <errno.h>
#include <fcntl.h>
#include <linux/hdreg.h>
#include <net/if.h>
#include <netinet/in.h>
#include <scsi/sg.h>
#include <stdio.h>
#include <string.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/utsname.h>
#include <time.h>
#include <unistd.h>

#include <mutex>

#include <openssl/aes.h>
#include <openssl/bn.h>
#include <openssl/crypto.h>
#include <openssl/rsa.h>

#include "clientdatacollect/linux/CollectParsers.h"
#include "security/ApiCrypto.h"
#include "security/KeyFiles.h"
#include "security/KeyTables.h"
#include "utility/TestHooks.h"

// Upper bound on the interfaces read from SIOCGIFCONF; any later entries are ignored.
static const int MaxInterfaces = 16;

static bool CollectAesKey(unsigned char *key)
{
	// There are three outcomes. With no key file set, the key comes from the built-in table. A
	// loaded file is used as it is. Any other result fails, so a half-read key is never used.
	int loaded = LoadHexKeyFile(ORVEX_ENV_COLLECT_AES_KEY, key, 16);
	if (loaded == KEY_FILE_NOT_SET) {
		for (int i = 0; i < 16; i++)
			key[i] = AesKey[g_AesKeyPos[i]];
		return true;
	}
	return loaded == KEY_FILE_LOADED;
}

static int CryptCollectBlock(unsigned char *block, bool encrypt)
{
	unsigned char key[16];
	if (!CollectAesKey(key))
		return -1;
	AES_KEY schedule;
	// AES-128 in ECB mode on exactly one 16-byte block, so no IV or chaining is involved.
	int set = encrypt ? AES_set_encrypt_key(key, 128, &schedule) : AES_set_decrypt_key(key, 128, &schedule);
	// The raw key is wiped as soon as the schedule exists, before the setup result is checked, so
	// no path leaves it on the stack.
	OPENSSL_cleanse(key, sizeof(key));
	if (set != 0)
		return -1;
	AES_ecb_encrypt(block, block, &schedule, encrypt ? AES_ENCRYPT : AES_DECRYPT);
	OPENSSL_cleanse(&schedule, sizeof(schedule));
	return 0;
}

static void LocalTimeItem(char *item)
{
	time_t now = time(nullptr);
	struct tm local;
	if (localtime_r(&now, &local) == nullptr) {
		item[0] = '\0';
		return;
	}
	char text[64];
	// Formats as YYYY-MM-DD hh:mm:ss, which is exactly the 19 characters ITEM_TIME_KEEP keeps for
	// a four-digit year.
	snprintf(text, sizeof(text), "%d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
		local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
	CopyItem(item, ITEM_TIME_KEEP, text, sizeof(text));
}

static bool AtaIdentitySerial(char *serial)
{
	// Tries /dev/sda first, and /dev/hda only when /dev/sda cannot be opened.
	int fd = open("/dev/sda", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		fd = open("/dev/hda", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
	if (fd < 0)
		return false;
	unsigned char identity[512];
	memset(identity, 0, sizeof(identity));
	bool ok = ioctl(fd, HDIO_GET_IDENTITY, identity) == 0;
	close(fd);
	if (ok)
		ParseAtaIdentitySerial(identity, sizeof(identity), serial);
	// Also false when the drive answered with an empty serial, so DiskSerial then tries the SCSI
	// path.
	return serial[0] != '\0';
}

static void ScsiSerial(char *serial)
{
	const char *devices[] = {"/dev/sda", "/dev/hda"};
	int fd = -1;
	for (const char *device : devices) {
		fd = open(device, O_RDWR | O_NONBLOCK | O_CLOEXEC);
		if (fd < 0)
			continue;
		int version = 0;
		// SG_IO with an sg_io_hdr_t needs the version 3 sg interface, which reports 30000 and up.
		// Any other device is closed and the next one is tried.
		if (ioctl(fd, SG_GET_VERSION_NUM, &version) == 0 && version > 29999)
			break;
		close(fd);
		fd = -1;
	}
	if (fd < 0)
		return;

	unsigned char command[6] = {0x12, 0x01, 0x80, 0x00, 0xFF, 0x00};
	unsigned char page[255];
	unsigned char sense[32];
	memset(page, 0, sizeof(page));
	memset(sense, 0, sizeof(sense));
	sg_io_hdr_t request;
	memset(&request, 0, sizeof(request));
	request.interface_id = 'S';
	request.cmd_len = sizeof(command);
	request.mx_sb_len = sizeof(sense);
	request.dxfer_direction = SG_DXFER_FROM_DEV;
	request.dxfer_len = sizeof(page);
	request.dxferp = page;
	request.cmdp = command;
	request.sbp = sense;
	request.timeout = 164;
	bool ok = true;
	// Any error leaves serial empty: a failed call, sense data, or a non-zero status from the
	// device, host or driver.
	if (ioctl(fd, SG_IO, &request) < 0) {
		perror("SG_IO ioctl failed");
		ok = false;
	} else if (request.sb_len_wr > 0) {
		ok = false;
	} else if (request.masked_status != 0) {
		printf("status=0x%x\n", request.status);
		printf("masked_status=0x%x\n", request.masked_status);
		ok = false;
	} else if (request.host_status != 0) {
		printf("host_status=0x%x\n", request.host_status);
		ok = false;
	} else if (request.driver_status != 0) {
		printf("driver_status=0x%x\n", request.driver_status);
		ok = false;
	}
	close(fd);
	if (!ok)
		return;
	// resid is the count the device did not send, so resid 200 gives 55 received bytes. A result
	// outside 0 to 255 is treated as a full page.
	int received = static_cast<int>(sizeof(page)) - request.resid;
	if (received < 0 || received > static_cast<int>(sizeof(page)))
		received = sizeof(page);
	ParseScsiSerialPage(page, received, serial);
}

static void DiskSerial(char *serial)
{
	// Cleared first, so when both paths fail the item is empty instead of holding old bytes.
	serial[0] = '\0';
	if (!AtaIdentitySerial(serial))
		ScsiSerial(serial);
}

// The processor id and firmware serial number cannot change while the process runs: the
// first collection reads them, every later one (a re-login) copies them.
static std::mutex s_serialsLock; // guards the three below
// Set only by ReadFirmwareSerials and cleared only by ForgetFirmwareSerials, both while the lock
// is held.
static bool s_bSerialsRead = false;
static char s_cpuId[ITEM_CPU_KEEP + 1];
static char s_biosSerial[ITEM_BIOS_KEEP + 1];

// The commands are fixed texts: nothing from outside reaches the shell.
static void CommandOutput(const char *command, char *buffer, int size)
{
	// Cleared first, so a failed popen leaves the parsers an empty text, which gives empty items.
	buffer[0] = '\0';
	// The "e" in the mode opens the pipe close-on-exec.
	FILE *stream = popen(command, "re");
	if (stream == nullptr) {
		printf("popen %s error\n", command);
		return;
	}
	GatherCommandOutput(stream, buffer, size);
	pclose(stream);
}

// What dmidecode and the shell say on standard error (no such command, no rights to the
// firmware tables) is no news to the program: the items stay empty.
static void ReadFirmwareSerials()
{
	char output[COMMAND_OUTPUT_SIZE];
	CommandOutput("dmidecode -t 4 2>/dev/null | grep ID", output, sizeof(output));
	// The parsers stop at the terminator GatherCommandOutput wrote, so the whole buffer size
	// serves as their bound.
	ParseProcessorId(output, sizeof(output), s_cpuId);
	CommandOutput("dmidecode -t 1 2>/dev/null | grep \"Serial Number\"", output, sizeof(output));
	ParseFirmwareSerial(output, sizeof(output), s_biosSerial);
	// Set even when both items came out empty, so a failed command is not run again until
	// ForgetFirmwareSerials.
	s_bSerialsRead = true;
}

// Any thread: a caller that comes while the first one runs the commands waits for them.
static void FirmwareSerials(char *cpuId, char *biosSerial)
{
	std::lock_guard<std::mutex> guard(s_serialsLock);
	if (!s_bSerialsRead)
		ReadFirmwareSerials();
	// The copies include the terminator, since both buffers hold their kept length plus one byte.
	memcpy(cpuId, s_cpuId, sizeof(s_cpuId));
	memcpy(biosSerial, s_biosSerial, sizeof(s_biosSerial));
}

static void CollectItems(TSystemInfoItems &items)
{
	// Every item starts empty, so any source that fails leaves its item empty.
	memset(&items, 0, sizeof(items));
	LocalTimeItem(items.LocalTime);
	getLocalMacInfo(items.Mac1, items.Mac2, items.Ip1, items.Ip2);

	struct utsname names;
	if (uname(&names) == 0) {
		CopyItem(items.HostName, ITEM_HOST_KEEP, names.nodename, sizeof(names.nodename));
		CopyItem(items.Release, ITEM_RELEASE_KEEP, names.release, sizeof(names.release));
	}

	DiskSerial(items.DiskSerial);
	FirmwareSerials(items.CpuId, items.BiosSerial);
}

void ForgetFirmwareSerials()
{
	std::lock_guard<std::mutex> guard(s_serialsLock);
	// Only the flag is cleared. The old values stay until the next FirmwareSerials reads them
	// again, and each parser clears its item before writing.
	s_bSerialsRead = false;
}

int getLocalMacInfo(char *mac1, char *mac2, char *ip1, char *ip2)
{
	int sock = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
	if (sock < 0) {
		perror("socket");
		return -1;
	}
	struct ifreq requests[MaxInterfaces];
	static_assert(sizeof(requests) == 640, "interface list buffer");
	memset(requests, 0, sizeof(requests));
	struct ifconf list;
	list.ifc_len = sizeof(requests);
	list.ifc_req = requests;
	if (ioctl(sock, SIOCGIFCONF, &list) < 0) {
		printf("ioctl: %s [%s:%d]\n", strerror(errno), "../../source/clientdatacollect/linux/LinuxDataCollect", 752);
		close(sock);
		return -1;
	}
	// On return ifc_len holds the bytes the kernel filled, so this gives the number of listed
	// interfaces.
	int count = list.ifc_len / static_cast<int>(sizeof(struct ifreq));
	if (count > MaxInterfaces)
		count = MaxInterfaces;

	// Visited from the last to the first: once one query fails, the earlier entries are
	// never looked at, so they need no queries either.
	TNetInterface interfaces[MaxInterfaces];
	memset(interfaces, 0, sizeof(interfaces));
	for (int i = count - 1; i >= 0; i--) {
		struct ifreq query;
		memset(&query, 0, sizeof(query));
		memcpy(query.ifr_name, requests[i].ifr_name, IFNAMSIZ);
		// Terminated here in case the listed name used all IFNAMSIZ bytes.
		query.ifr_name[IFNAMSIZ - 1] = '\0';
		// The loop stops at the first failing query. The entries from there down keep ok false,
		// which SelectNetworkItems reports as -1 after it has used the later entries.
		if (ioctl(sock, SIOCGIFFLAGS, &query) < 0)
			break;
		if (ioctl(sock, SIOCGIFHWADDR, &query) < 0)
			break;
		// ifr_hwaddr and ifr_addr share the request's union, so the MAC must be copied out before
		// the address query overwrites it.
		memcpy(interfaces[i].mac, query.ifr_hwaddr.sa_data, 6);
		if (ioctl(sock, SIOCGIFADDR, &query) < 0)
			break;
		struct sockaddr_in address;
		// memcpy reads the sockaddr_in out of the generic sockaddr instead of casting the pointer.
		memcpy(&address, &query.ifr_addr, sizeof(address));
		interfaces[i].addr = address.sin_addr.s_addr;
		interfaces[i].ok = true;
	}
	close(sock);
	return SelectNetworkItems(interfaces, count, mac1, mac2, ip1, ip2);
}

int VXR_GetRealSystemInfo(char *text, int &length)
{
	TSystemInfoItems items;
	CollectItems(items);
	return BuildSystemInfoText(items, text, length);
}

int VXR_GetSystemInfoUnAesEncode(char *out, int &length)
{
	char text[SYSTEM_INFO_TEXT_SIZE];
	int textLength = 0;
	int result = VXR_GetRealSystemInfo(text, textLength);

	// Stays 0 when encryption fails, so the form is then only the 8-byte header.
	u32 cipherLength = 0;
	// The text is encrypted even when result is -1: an incomplete text is still sent, and the
	// header's status byte marks it.
	RSA_EncodeCollectData(reinterpret_cast<unsigned char *>(text), static_cast<u32>(textLength),
	                      reinterpret_cast<unsigned char *>(out) + 8, &cipherLength, 0);
	// The plain text is wiped once it has been encrypted.
	OPENSSL_cleanse(text, sizeof(text));

	// The time is read after the collection, which may have taken a while.
	time_t now = time(nullptr);
	struct tm local;
	memset(&local, 0, sizeof(local));
	localtime_r(&now, &local);
	WriteCollectHeader(out, result, local);
	length = 8 + static_cast<int>(cipherLength);
	return result;
}

int VXR_GetSystemInfo(char *out, int &length)
{
	// 280 bytes cover the 264-byte headed form. The zeroing gives the AES step defined bytes even
	// when only the header was written.
	char form[280];
	memset(form, 0, sizeof(form));
	int result = VXR_GetSystemInfoUnAesEncode(form, length);
	// Enciphers bytes 0 to 15 in place: the 8 header bytes and the first 8 bytes of the
	// ciphertext.
	AES_EncodeCollectData(reinterpret_cast<unsigned char *>(form));
	// Copies length bytes: 264, or 8 when RSA failed.
	memcpy(out, form, length);
	return result;
}

int RSA_EncodeCollectData(unsigned char *data, u32 length, unsigned char *out, u32 *outLength, int)
{
	RSA *rsa = RSA_new();
	if (rsa == nullptr)
		return -1;
	int result = -1;
	// The key is 2048 bits, so at most 245 bytes fit; a longer text fails here.
	if (getTheRsaKey(rsa, 0) == 0 && length <= 245) {
		int written =
			RSA_public_encrypt(static_cast<int>(length), data, out, rsa, RSA_PKCS1_PADDING);
		if (written > 0) {
			*outLength = static_cast<u32>(written);
			result = 0;
		}
	}
	RSA_free(rsa);
	return result;
}

int AES_EncodeCollectData(unsigned char *block)
{
	return CryptCollectBlock(block, true);
}

int AES_DecodeCollectData(unsigned char *block)
{
	return CryptCollectBlock(block, false);
}

int getTheRsaKey(rsa_st *rsa, int)
{
	// A set key file wins, and a bad one fails instead of falling back to the tables.
	int loaded = LoadCollectRsaKeyFile(rsa);
	if (loaded != KEY_FILE_NOT_SET)
		return loaded == KEY_FILE_LOADED ? 0 : -1;

	unsigned char modulus[256];
	unsigned char table[256];
	memcpy(modulus, g_CollectRsaN, sizeof(modulus));
	memcpy(table, g_CollectKeyTable, sizeof(table));
	// Works on copies, so the shared tables are never changed; the table copy is wiped afterwards.
	int decoded = DecodeRsaKey(modulus, table);
	OPENSSL_cleanse(table, sizeof(table));
	BIGNUM *n = decoded == 0 ? BN_bin2bn(modulus, sizeof(modulus), nullptr) : nullptr;
	BIGNUM *e = BN_bin2bn(g_CollectRsaE, sizeof(g_CollectRsaE), nullptr);
	BIGNUM *d = BN_new();
	// BN_free accepts null, so one cleanup covers any mix of failed steps. On success,
	// RSA_set0_key takes ownership of all three numbers.
	if (n == nullptr || e == nullptr || d == nullptr || RSA_set0_key(rsa, n, e, d) != 1) {
		BN_free(n);
		BN_free(e);
		BN_free(d);
		return -1;
	}
	// d holds 0, because only the public half is used, by RSA_public_encrypt.
	BN_zero(d);
	return 0;
}

unsigned char Get128BitsAesKey(unsigned char *key)
{
	// With a bad key file the key is zeroed, so the returned byte is 0.
	if (!CollectAesKey(key))
		memset(key, 0, 16);
	return key[15];
}

void ChangeCharArrayOrder(unsigned char *bytes, int count)
{
	// Swaps bytes from both ends inward. For count 5 it swaps 0 with 4 and 1 with 3, leaving byte
	// 2 in place; count 0 or 1 changes nothing.
	for (int i = 0, j = count - 1; i < j; i++, j--) {
		unsigned char swap = bytes[i];
		bytes[i] = bytes[j];
		bytes[j] = swap;
	}
}
