// The pure half of terminal-information collection: cutting items, reading disk identity
// pages and command output, choosing interfaces and joining the "@" text. Functions over
// bytes only, with no state and no system calls (except reading a given stream): any thread.
#ifndef ORVEX_CLIENTDATACOLLECT_LINUX_COLLECTPARSERS_H
#define ORVEX_CLIENTDATACOLLECT_LINUX_COLLECTPARSERS_H

#include <stdio.h>

struct tm;

// The version item of the text.
#define C_LIN_VER "2"

// Characters kept of each item (the buffers below hold one more for the terminator).
const int ITEM_TIME_KEEP = 19;
const int ITEM_IP_KEEP = 15;
const int ITEM_MAC_KEEP = 12;
const int ITEM_HOST_KEEP = 9;
const int ITEM_RELEASE_KEEP = 5;
const int ITEM_DISK_KEEP = 16;
const int ITEM_CPU_KEEP = 16;
const int ITEM_BIOS_KEEP = 10;

// The ten collected items; every member empty or terminated within its size.
struct TSystemInfoItems
{
	char LocalTime[ITEM_TIME_KEEP + 1];
	char Ip1[ITEM_IP_KEEP + 1];
	char Ip2[ITEM_IP_KEEP + 1];
	char Mac1[ITEM_MAC_KEEP + 1];
	char Mac2[ITEM_MAC_KEEP + 1];
	char HostName[ITEM_HOST_KEEP + 1];
	char Release[ITEM_RELEASE_KEEP + 1];
	char DiskSerial[ITEM_DISK_KEEP + 1];
	char CpuId[ITEM_CPU_KEEP + 1];
	char BiosSerial[ITEM_BIOS_KEEP + 1];
};

// The text is built in a 256-byte buffer, so it never exceeds 255 characters.
const int SYSTEM_INFO_TEXT_SIZE = 256;

// dest (keep + 1 bytes) := the first keep characters of source (at most sourceLength bytes,
// ending at a NUL). An "@" inside an item would split it in two for the receiver, so it is
// written as "_".
void CopyItem(char *dest, int keep, const char *source, int sourceLength);

// Joins the eleven items into text (SYSTEM_INFO_TEXT_SIZE bytes), always with ten "@".
// Returns 0 when every required item is present, else -1.
int BuildSystemInfoText(const TSystemInfoItems &items, char *text, int &length);

// The 8 header bytes of the headed form: 1, the status ('0' for result 0, else '3'), then
// year - 2000, month (1 to 12), day, hour, minute and second of local.
void WriteCollectHeader(char *header, int result, const struct tm &local);

// ATA identity data (length bytes, 512 from the drive): the serial field, 20 bytes from
// byte 20 up to its first NUL, cut to 16 characters into serial (17 bytes).
void ParseAtaIdentitySerial(const unsigned char *identity, int length, char *serial);

// SCSI unit serial number page, of which received bytes arrived: byte 3 gives the serial's
// length, the serial starts at byte 4. A length beyond the bytes received is cut to them.
void ParseScsiSerialPage(const unsigned char *page, int received, char *serial);

// Command output (length bytes, or up to a NUL): the text after the first "ID:" to the end
// of its line without spaces, cut to 16 characters, into id (17 bytes).
void ParseProcessorId(const char *output, int length, char *id);

// Command output: the text from 15 characters after the first "Serial Number:" up to a
// NUL, CR, LF or space, cut to 10 characters, into serial (11 bytes). Output that ends
// before that point gives an empty item.
void ParseFirmwareSerial(const char *output, int length, char *serial);

// Smallest buffer GatherCommandOutput accepts: pieces of up to 512 bytes are appended while
// no more than 512 are held.
const int COMMAND_OUTPUT_SIZE = 1025;

// Reads stream into buffer (size at least COMMAND_OUTPUT_SIZE) and terminates it; returns
// the number of bytes held, or -1 when the buffer is too small.
int GatherCommandOutput(FILE *stream, char *buffer, int size);

// One network interface as the kernel lists it; ok is false when one of its queries failed.
struct TNetInterface
{
	bool ok;
	unsigned int addr;      // IPv4 address, network byte order
	unsigned char mac[6];
};

// Visits interfaces from the last listed to the first and fills the first and second that
// have an address other than 0.0.0.0 and 127.0.0.1 and a MAC other than zero. A failed
// interface ends the visit with -1, keeping what was found; otherwise 0.
int SelectNetworkItems(const TNetInterface *interfaces, int count, char *mac1, char *mac2, char *ip1, char *ip2);

#endif
