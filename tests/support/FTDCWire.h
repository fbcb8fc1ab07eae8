// Byte builders for what travels on a front connection, written apart from the library's
// own layers so that a test can say exactly which bytes go on the wire and the library's
// encoder and decoder cannot agree on one mistake. Pure functions; any thread.
//
//   XMP frame:   type u8 | ext len u8 | body len u16 | ext | body   (data frames: type 2)
//   compression: upper id u8 (1 = FTDC) | method u8 (0 plain, 3 zero-run) | frame
//   FTDC:        version u8 | chain u8 | series u16 | tid u32 | seq u32 | field count u16
//                | content length u16 | request id u32 | body          (big-endian)
#ifndef ORVEX_TESTS_SUPPORT_FTDCWIRE_H
#define ORVEX_TESTS_SUPPORT_FTDCWIRE_H

#include <stdint.h>

#include <string>

struct TWireHeader
{
	uint8_t version = 12;
	uint8_t chain = 'L';
	uint16_t series = 0;
	uint32_t tid = 0;
	uint32_t seq = 0;
	uint16_t fieldCount = 0;
	// -1: the body's real length.
	int contentLength = -1;
	uint32_t requestId = 0;
};

namespace FTDCWire {

// One field record: id u16 | length u16 | bytes.
std::string Record(uint16_t fieldId, const std::string &bytes);
// 20-byte header and body.
std::string Package(const TWireHeader &header, const std::string &body);
// Zero-run code: runs of 1-15 zero bytes as 0xE1-0xEF, bytes 0xE0-0xEF escaped with 0xE0.
std::string ZeroRun(const std::string &plain);
// Compression header (upper id 1) in front of the frame, encoded when method is 3.
std::string Compressed(const std::string &frame, uint8_t method = 0, uint8_t upperId = 1);
// XMP header in front of the body (no extension).
std::string Xmp(const std::string &body, uint8_t type = 2);
// A whole data frame carrying one FTDC package, plain.
std::string Frame(const TWireHeader &header, const std::string &body);

} // namespace FTDCWire

#endif
