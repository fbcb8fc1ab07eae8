/*
 * Turns raw device replies, command output and interface lists into short items, and joins those
 * items into the "@"-separated text. The functions only read their arguments and write the buffers
 * they are given. Every item passes through CopyItem, which cuts it to its kept length and turns
 * "@" into "_". That way the ten separators BuildSystemInfoText writes are the only ones in the
 * text.
 */
#include "clientdatacollect/linux/CollectParsers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <string.h>
#include <time.h>

// Gives the length of text up to its first NUL, never more than length. A null text, or a length
// of zero or below, gives 0, so callers may pass whole buffer sizes.
static int BoundedLength(const char *text, int length)
{
	if (text == nullptr || length <= 0)
		return 0;
	return static_cast<int>(strnlen(text, static_cast<size_t>(length)));
}

// Position of needle in the first length bytes of text, or -1.
static int FindText(const char *text, int length, const char *needle)
{
	int needleLength = static_cast<int>(strlen(needle));
	// Tries every start where the whole needle still fits: for length 5 and "ID:", the starts are
	// 0 to 2.
	for (int i = 0; i + needleLength <= length; i++)
		if (memcmp(text + i, needle, needleLength) == 0)
			return i;
	return -1;
}

void CopyItem(char *dest, int keep, const char *source, int sourceLength)
{
	// A NUL inside source ends the item early, and keep caps it: source "ab@cd" with keep 3 gives
	// "ab_".
	int length = BoundedLength(source, sourceLength);
	if (length > keep)
		length = keep;
	for (int i = 0; i < length; i++)
		dest[i] = source[i] == '@' ? '_' : source[i];
	dest[length] = '\0';
}

int BuildSystemInfoText(const TSystemInfoItems &items, char *text, int &length)
{
	memset(text, 0, SYSTEM_INFO_TEXT_SIZE);
	int written = snprintf(text, SYSTEM_INFO_TEXT_SIZE, "%s@%s@%s@%s@%s@%s@%s@%s@%s@%s@%s", C_LIN_VER,
		items.LocalTime, items.Ip1, items.Ip2, items.Mac1, items.Mac2, items.HostName, items.Release,
		items.DiskSerial, items.CpuId, items.BiosSerial);
	// snprintf returns the length the text would have had, so a cut text reports 255, the bytes
	// actually held.
	length = written < SYSTEM_INFO_TEXT_SIZE ? written : SYSTEM_INFO_TEXT_SIZE - 1;
	// Ip2 and Mac2 are left out, so a machine with one usable interface still counts as complete.
	bool complete = items.LocalTime[0] && items.Ip1[0] && items.Mac1[0] && items.HostName[0] && items.Release[0] &&
		items.DiskSerial[0] && items.CpuId[0] && items.BiosSerial[0];
	return complete ? 0 : -1;
}

void WriteCollectHeader(char *header, int result, const struct tm &local)
{
	header[0] = 1;
	header[1] = result == 0 ? '0' : '3';
	// tm_year counts from 1900, so this byte holds the years past 2000. tm_mon counts from 0, so
	// January (0) is written as 1.
	header[2] = static_cast<char>(local.tm_year + 1900 - 2000);
	header[3] = static_cast<char>(local.tm_mon + 1);
	header[4] = static_cast<char>(local.tm_mday);
	header[5] = static_cast<char>(local.tm_hour);
	header[6] = static_cast<char>(local.tm_min);
	header[7] = static_cast<char>(local.tm_sec);
}

void ParseAtaIdentitySerial(const unsigned char *identity, int length, char *serial)
{
	serial[0] = '\0';
	// The serial field ends at byte 40, so shorter identity data gives an empty item.
	if (length < 40)
		return;
	CopyItem(serial, ITEM_DISK_KEEP, reinterpret_cast<const char *>(identity) + 20, 20);
}

void ParseScsiSerialPage(const unsigned char *page, int received, char *serial)
{
	serial[0] = '\0';
	// Four header bytes come before the serial, so a reply of four bytes or fewer holds none of
	// it.
	if (received <= 4)
		return;
	int pageLength = page[3];
	// Example: received 10 and page[3] 20 keep 6 bytes, the ones that arrived after the header.
	if (pageLength > received - 4)
		pageLength = received - 4;
	CopyItem(serial, ITEM_DISK_KEEP, reinterpret_cast<const char *>(page) + 4, pageLength);
}

void ParseProcessorId(const char *output, int length, char *id)
{
	id[0] = '\0';
	length = BoundedLength(output, length);
	int at = FindText(output, length, "ID:");
	if (at < 0)
		return;
	// Spaces are skipped, so up to 16 non-space characters are gathered before the line ends.
	char value[ITEM_CPU_KEEP + 1];
	int kept = 0;
	for (int i = at + 3; i < length && kept < ITEM_CPU_KEEP; i++) {
		char c = output[i];
		if (c == '\r' || c == '\n')
			break;
		if (c != ' ')
			value[kept++] = c;
	}
	CopyItem(id, ITEM_CPU_KEEP, value, kept);
}

void ParseFirmwareSerial(const char *output, int length, char *serial)
{
	serial[0] = '\0';
	length = BoundedLength(output, length);
	int at = FindText(output, length, "Serial Number:");
	if (at < 0)
		return;
	// Starts one past the 14 characters of the label, which skips the space that follows it.
	int start = at + 15;
	int end = start;
	while (end < length && output[end] != '\r' && output[end] != '\n' && output[end] != ' ')
		end++;
	// A label at the very end of the output, or one followed at once by a space or line end,
	// leaves the item empty.
	if (start >= end)
		return;
	CopyItem(serial, ITEM_BIOS_KEEP, output + start, end - start);
}

int GatherCommandOutput(FILE *stream, char *buffer, int size)
{
	if (size < COMMAND_OUTPUT_SIZE)
		return -1;
	int held = 0;
	// The loop stops once more than 512 bytes are held, so the last read ends at byte 1024 at
	// most. The terminator's byte then still lies inside COMMAND_OUTPUT_SIZE.
	while (held <= 512) {
		size_t got = fread(buffer + held, 1, 512, stream);
		if (got == 0)
			break;
		held += static_cast<int>(got);
	}
	buffer[held] = '\0';
	return held;
}

int SelectNetworkItems(const TNetInterface *interfaces, int count, char *mac1, char *mac2, char *ip1, char *ip2)
{
	int found = 0;
	for (int i = count - 1; i >= 0; i--) {
		const TNetInterface &entry = interfaces[i];
		if (!entry.ok)
			return -1;
		char ip[INET_ADDRSTRLEN] = {0};
		struct in_addr address;
		address.s_addr = entry.addr;
		inet_ntop(AF_INET, &address, ip, sizeof(ip));
		char mac[ITEM_MAC_KEEP + 1];
		snprintf(mac, sizeof(mac), "%02x%02x%02x%02x%02x%02x", entry.mac[0], entry.mac[1], entry.mac[2],
			entry.mac[3], entry.mac[4], entry.mac[5]);
		// Unconfigured, loopback and MAC-less interfaces are passed over and not counted.
		if (strcmp(ip, "0.0.0.0") == 0 || strcmp(ip, "127.0.0.1") == 0 || strcmp(mac, "000000000000") == 0)
			continue;
		if (found == 0) {
			// sizeof(mac) bounds the copy to the buffer, and the NUL written by snprintf ends the
			// item first.
			CopyItem(mac1, ITEM_MAC_KEEP, mac, sizeof(mac));
			CopyItem(ip1, ITEM_IP_KEEP, ip, sizeof(ip));
			found = 1;
		} else {
			CopyItem(mac2, ITEM_MAC_KEEP, mac, sizeof(mac));
			CopyItem(ip2, ITEM_IP_KEEP, ip, sizeof(ip));
			return 0;
		}
	}
	return 0;
}
