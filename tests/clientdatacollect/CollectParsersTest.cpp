/*
 * Checks the helpers behind Linux client data collection, feeding each one fixed bytes and
 * comparing its output with hand-worked strings. They copy capped items with '@' replaced,
 * assemble the '@'-separated system-info text and write the collect header. Others read disk
 * serials from ATA identity blocks and SCSI serial pages, and pull a processor id and a firmware
 * serial out of command output. The rest gather that output from a stream and pick two addresses
 * and MACs from an interface list. Cut-off, oversized, lying and empty input are checked so that
 * nothing is read or written past its buffer.
 */
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

#include "clientdatacollect/linux/CollectParsers.h"

namespace
{
std::vector<unsigned char> AtaIdentity(const std::string &serialField)
{
	// Fills the 512-byte block with 0xEE and places the 20-byte serial field at offset 20, so a
	// parser that reads past the field picks up 0xEE.
	std::vector<unsigned char> identity(512, 0xEE);
	memset(identity.data() + 20, 0, 20);
	memcpy(identity.data() + 20, serialField.data(), std::min<size_t>(serialField.size(), 20));
	return identity;
}

TNetInterface Interface(const char *ip, const unsigned char (&mac)[6], bool ok = true)
{
	TNetInterface entry;
	entry.ok = ok;
	inet_pton(AF_INET, ip, &entry.addr);
	memcpy(entry.mac, mac, 6);
	return entry;
}

std::string Parse(void (*parser)(const char *, int, char *), const std::string &output)
{
	char item[32];
	// Fills the item with 0x7F first, so a byte the parser did not write shows up as a mismatch.
	memset(item, 0x7F, sizeof(item));
	parser(output.data(), static_cast<int>(output.size()), item);
	return item;
}
} // namespace

TEST(CollectParsersTest, CopyItemCutsStopsAtNulAndNeutralisesSeparators)
{
	char item[10];
	// Cuts at 9 characters, stops at an embedded NUL, turns '@' into '_', reads no more than the
	// given source length, and gives an empty string for a null source.
	CopyItem(item, 9, "abcdefghijklmnopq", 17);
	EXPECT_STREQ(item, "abcdefghi");
	CopyItem(item, 9, "ab\0cdef", 7);
	EXPECT_STREQ(item, "ab");
	CopyItem(item, 9, "a@b@c", 5);
	EXPECT_STREQ(item, "a_b_c");
	CopyItem(item, 9, "abcdef", 3);
	EXPECT_STREQ(item, "abc") << "never reads past the source length";
	CopyItem(item, 9, nullptr, 5);
	EXPECT_STREQ(item, "");
}

// Golden texts worked out by hand: "2", then the items in order, ten "@" between them.
TEST(CollectParsersTest, BuildsTextWithTenSeparatorsAndRequiredItems)
{
	TSystemInfoItems items;
	memset(&items, 0, sizeof(items));
	char text[SYSTEM_INFO_TEXT_SIZE];
	int length = -1;
	// With every item empty, the text is "2" plus ten separators (11 characters), and the result
	// is -1 because required items are missing.
	EXPECT_EQ(BuildSystemInfoText(items, text, length), -1);
	EXPECT_STREQ(text, "2@@@@@@@@@@");
	EXPECT_EQ(length, 11);

	CopyItem(items.LocalTime, ITEM_TIME_KEEP, "2026-12-14 09:05:07", 64);
	CopyItem(items.Ip1, ITEM_IP_KEEP, "192.168.100.200", 64);
	CopyItem(items.Mac1, ITEM_MAC_KEEP, "0a1b2c3d4e5f", 64);
	CopyItem(items.HostName, ITEM_HOST_KEEP, "tradinghost17chars", 64);
	CopyItem(items.Release, ITEM_RELEASE_KEEP, "6.18.44-fc-v1607-extra", 64);
	CopyItem(items.DiskSerial, ITEM_DISK_KEEP, "WD-WCC4N0123456789", 64);
	CopyItem(items.CpuId, ITEM_CPU_KEEP, "57060500FFFBEBBF00", 64);
	CopyItem(items.BiosSerial, ITEM_BIOS_KEEP, "VMware-56-4d", 64);
	// Each item is cut to its keep length. The host name becomes "tradingho" (9 characters), the
	// release "6.18." (5), the disk serial and CPU id 16 each, and the BIOS serial 10.
	EXPECT_EQ(BuildSystemInfoText(items, text, length), 0) << "the second address and MAC are optional";
	EXPECT_STREQ(text, "2@2026-12-14 09:05:07@192.168.100.200@@0a1b2c3d4e5f@@tradingho@6.18.@WD-WCC4N01234567@57060500FFFBEBBF@VMware-56-");
	EXPECT_EQ(length, static_cast<int>(strlen(text)));

	CopyItem(items.Ip2, ITEM_IP_KEEP, "10.0.0.1", 64);
	CopyItem(items.Mac2, ITEM_MAC_KEEP, "ffeeddccbbaa", 64);
	EXPECT_EQ(BuildSystemInfoText(items, text, length), 0);
	EXPECT_STREQ(text, "2@2026-12-14 09:05:07@192.168.100.200@10.0.0.1@0a1b2c3d4e5f@ffeeddccbbaa@tradingho@6.18.@WD-WCC4N01234567@57060500FFFBEBBF@VMware-56-");

	char *required[] = {items.LocalTime, items.Ip1, items.Mac1, items.HostName, items.Release,
		items.DiskSerial, items.CpuId, items.BiosSerial};
	for (char *item : required) {
		// Blanks one required item at a time in a copy, found by its offset within the struct;
		// each blank makes the build fail, yet the text keeps all ten separators.
		TSystemInfoItems missing = items;
		char *target =
			reinterpret_cast<char *>(&missing) + (item - reinterpret_cast<char *>(&items));
		target[0] = '\0';
		EXPECT_EQ(BuildSystemInfoText(missing, text, length), -1);
		EXPECT_EQ(std::count(text, text + length, '@'), 10);
	}
}

// 2026-12-14 09:05:07: year 26 = 0x1A, month 12 = 0x0C, day 14 = 0x0E; status '0' = 0x30,
// '3' = 0x33.
TEST(CollectParsersTest, WritesHeaderBytes)
{
	struct tm local;
	memset(&local, 0, sizeof(local));
	// tm_year counts from 1900 and tm_mon from 0, so this date is 2026-12-14.
	local.tm_year = 126;
	local.tm_mon = 11;
	local.tm_mday = 14;
	local.tm_hour = 9;
	local.tm_min = 5;
	local.tm_sec = 7;
	unsigned char header[9];
	memset(header, 0xEE, sizeof(header));
	// Status 0 writes '0' and status -1 writes '3'; the ninth byte stays 0xEE, so exactly eight
	// bytes are written.
	WriteCollectHeader(reinterpret_cast<char *>(header), 0, local);
	EXPECT_EQ(std::vector<unsigned char>(header, header + 9),
		(std::vector<unsigned char>{0x01, 0x30, 0x1A, 0x0C, 0x0E, 0x09, 0x05, 0x07, 0xEE}));
	WriteCollectHeader(reinterpret_cast<char *>(header), -1, local);
	EXPECT_EQ(header[1], 0x33);
}

TEST(CollectParsersTest, ReadsAtaSerialField)
{
	char serial[17];
	std::vector<unsigned char> identity = AtaIdentity("S3Z9NB0K123456X  ABC");
	ParseAtaIdentitySerial(identity.data(), static_cast<int>(identity.size()), serial);
	// The serial is cut to 16 characters, so the field keeps its first trailing space and loses
	// the rest.
	EXPECT_STREQ(serial, "S3Z9NB0K123456X ");

	identity = AtaIdentity(std::string("ABCDEFGH\0XYZ", 12));
	ParseAtaIdentitySerial(identity.data(), static_cast<int>(identity.size()), serial);
	EXPECT_STREQ(serial, "ABCDEFGH");

	// A full 20-byte field with no NUL does not run into byte 40 and beyond (0xEE).
	identity = AtaIdentity("0123456789abcdefghij");
	ParseAtaIdentitySerial(identity.data(), static_cast<int>(identity.size()), serial);
	EXPECT_STREQ(serial, "0123456789abcdef");

	// A block shorter than 40 bytes cannot hold the whole field, so the serial comes back empty.
	ParseAtaIdentitySerial(identity.data(), 39, serial);
	EXPECT_STREQ(serial, "");
}

TEST(CollectParsersTest, ReadsScsiSerialPageWithinTheBytesReceived)
{
	char serial[17];
	const unsigned char page[] = {0x00, 0x80, 0x00, 0x0A, 'S', 'E', 'R', '1', '2', '3', '4', '5', '6', '7', 0xEE};
	// Byte 3 gives the page length, 10, so the serial is the 10 bytes after the 4-byte header and
	// the trailing 0xEE is ignored.
	ParseScsiSerialPage(page, sizeof(page), serial);
	EXPECT_STREQ(serial, "SER1234567");

	// A page claiming 255 bytes when 12 arrived: only the 8 bytes after the header count.
	unsigned char lying[255];
	memset(lying, 'Q', sizeof(lying));
	lying[0] = 0;
	lying[1] = 0x80;
	lying[2] = 0;
	lying[3] = 0xFF;
	ParseScsiSerialPage(lying, 12, serial);
	EXPECT_STREQ(serial, "QQQQQQQQ");
	// With the whole buffer received, 4 + 255 still runs past it: cut to the buffer, then to 16.
	ParseScsiSerialPage(lying, sizeof(lying), serial);
	EXPECT_STREQ(serial, "QQQQQQQQQQQQQQQQ");

	// Four bytes or fewer hold only the header, so the serial is empty.
	ParseScsiSerialPage(lying, 4, serial);
	EXPECT_STREQ(serial, "");
	ParseScsiSerialPage(lying, 0, serial);
	EXPECT_STREQ(serial, "");
}

TEST(CollectParsersTest, ReadsProcessorIdFromCommandOutput)
{
	struct
	{
		std::string output;
		const char *id;
	} cases[] = {
		{"\tID: 57 06 05 00 FF FB EB BF\n", "57060500FFFBEBBF"},
		{"\tID: A B C\r\n\tID: D E\n", "ABC"},
		{"\tID: 00 11 22 33 44 55 66 77 88 99\n", "0011223344556677"},
		{"Processor ID: 12 34", "1234"},
		{"no identity here\n", ""},
		{"\tID:", ""},
		{"\tID:\n", ""},
		{std::string("\tXX\0 ID: 12 34\n", 15), ""},
		{"", ""},
	};
	// Joins the hex pairs after the first "ID:" up to the end of that line, capped at 16
	// characters; an embedded NUL ends the search, so the case with one finds nothing.
	for (const auto &c : cases)
		EXPECT_EQ(Parse(ParseProcessorId, c.output), c.id) << c.output;
}

TEST(CollectParsersTest, ReadsFirmwareSerialFromCommandOutput)
{
	struct
	{
		std::string output;
		const char *serial;
	} cases[] = {
		{"\tSerial Number: VMware-56 4d 1e\n", "VMware-56"},
		{"\tSerial Number: Not Specified\n", "Not"},
		{"\tSerial Number: 0123456789ABCDEF\n", "0123456789"},
		{"\tSerial Number: ABC\r\n", "ABC"},
		{"Serial Number:X1234\n", "1234"},
		{"\tSerial Number:", ""},
		{"\tSerial Number: ", ""},
		{"\tSerial Number:\n", ""},
		{"\tSerial Number: \n", ""},
		{"\tSerial: 123\n", ""},
		{"", ""},
	};
	// Takes the first word after "Serial Number:", skipping the one character after the colon, and
	// caps it at 10 characters; that is why "X1234" becomes "1234".
	for (const auto &c : cases)
		EXPECT_EQ(Parse(ParseFirmwareSerial, c.output), c.serial) << c.output;
}

TEST(CollectParsersTest, GathersAtMostTwoPiecesOfLongOutput)
{
	// From 5000 bytes of output, the kept count lands between 513 and 1024 and is NUL-terminated,
	// and nothing is written at or past COMMAND_OUTPUT_SIZE.
	std::string long_output(5000, 'x');
	FILE *stream = fmemopen(static_cast<void *>(long_output.data()), long_output.size(), "r");
	ASSERT_NE(stream, nullptr);
	std::vector<char> buffer(COMMAND_OUTPUT_SIZE + 16, '#');
	int held = GatherCommandOutput(stream, buffer.data(), COMMAND_OUTPUT_SIZE);
	fclose(stream);
	EXPECT_GT(held, 512);
	EXPECT_LE(held, 1024);
	EXPECT_EQ(buffer[held], '\0');
	EXPECT_EQ(buffer[COMMAND_OUTPUT_SIZE], '#') << "nothing written past the buffer";

	std::string short_output = "\tID: 1\n";
	stream = fmemopen(static_cast<void *>(short_output.data()), short_output.size(), "r");
	EXPECT_EQ(GatherCommandOutput(stream, buffer.data(), COMMAND_OUTPUT_SIZE), 7);
	EXPECT_STREQ(buffer.data(), "\tID: 1\n");
	rewind(stream);
	// With 512 as the buffer size, the call returns -1.
	EXPECT_EQ(GatherCommandOutput(stream, buffer.data(), 512), -1);
	fclose(stream);
}

TEST(CollectParsersTest, TakesInterfacesFromTheLastListed)
{
	const unsigned char macA[6] = {0x0a, 0, 0, 0, 0, 1};
	const unsigned char macB[6] = {0x0b, 0, 0, 0, 0, 2};
	const unsigned char macC[6] = {0x0c, 0xAB, 0xCD, 0xEF, 0x12, 3};
	const unsigned char zero[6] = {0, 0, 0, 0, 0, 0};
	char mac1[13], mac2[13], ip1[16], ip2[16];
	auto clear = [&] {
		memset(mac1, 0, sizeof(mac1));
		memset(mac2, 0, sizeof(mac2));
		memset(ip1, 0, sizeof(ip1));
		memset(ip2, 0, sizeof(ip2));
	};

	// Scans from the last interface. The last usable one gives ip1 and mac1, the one before it
	// gives ip2 and mac2, and each MAC prints as 12 lower-case hex digits.
	TNetInterface three[] = {Interface("10.0.0.1", macA), Interface("10.0.0.2", macB), Interface("192.168.200.123", macC)};
	clear();
	EXPECT_EQ(SelectNetworkItems(three, 3, mac1, mac2, ip1, ip2), 0);
	EXPECT_STREQ(ip1, "192.168.200.123");
	EXPECT_STREQ(mac1, "0cabcdef1203");
	EXPECT_STREQ(ip2, "10.0.0.2");
	EXPECT_STREQ(mac2, "0b0000000002");

	TNetInterface loopbackOnly[] = {Interface("127.0.0.1", zero)};
	clear();
	EXPECT_EQ(SelectNetworkItems(loopbackOnly, 1, mac1, mac2, ip1, ip2), 0);
	EXPECT_STREQ(ip1, "");
	EXPECT_STREQ(mac1, "");

	TNetInterface skipped[] = {Interface("10.0.0.1", macA), Interface("0.0.0.0", macB), Interface("10.0.0.3", zero),
		Interface("127.0.0.1", macC)};
	clear();
	EXPECT_EQ(SelectNetworkItems(skipped, 4, mac1, mac2, ip1, ip2), 0);
	EXPECT_STREQ(ip1, "10.0.0.1");
	EXPECT_STREQ(ip2, "");

	TNetInterface failing[] = {Interface("10.0.0.1", macA), Interface("10.0.0.2", macB, false), Interface("10.0.0.3", macC)};
	clear();
	EXPECT_EQ(SelectNetworkItems(failing, 3, mac1, mac2, ip1, ip2), -1);
	EXPECT_STREQ(ip1, "10.0.0.3") << "what was found before the failure is kept";
	EXPECT_STREQ(ip2, "");

	clear();
	// An empty list succeeds and leaves every item empty.
	EXPECT_EQ(SelectNetworkItems(nullptr, 0, mac1, mac2, ip1, ip2), 0);
	EXPECT_STREQ(ip1, "");
}
