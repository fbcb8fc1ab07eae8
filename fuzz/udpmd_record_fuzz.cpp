// Feeds arbitrary datagrams to the UDP market-data record readers. The bytes sit in a heap
// block of exactly their length, so any read outside the datagram is caught. Every number
// read must be what the C library's readers make of the field's text (strtod to the bit,
// strtoll), under the rounding mode the last byte picks.
#include <fenv.h>
#include <float.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "ftddata/FtdData.h"
#include "udpmdprotocol/UdpMDPackage.h"

namespace {

// The numeric field at the cursor as the record format defines it: false when it is unset
// (0xFF); otherwise its text up to the '^', at most 63 characters, or "" when a '~', a NUL
// or the end of the datagram comes first.
bool NumberText(const uint8_t *data, size_t size, size_t cursor, std::string *text)
{
	text->clear();
	if (cursor >= size)
		return true;
	if (data[cursor] == 0xFF)
		return false;
	for (size_t i = cursor; i < size; i++) {
		if (data[i] == '^') {
			size_t length = i - cursor < 63 ? i - cursor : 63;
			text->assign(reinterpret_cast<const char *>(data) + cursor, length);
			break;
		}
		if (data[i] == '~' || data[i] == '\0')
			break;
	}
	return true;
}

void CheckDouble(CUdpMDPackage &package, const uint8_t *data, size_t size, int &cursor)
{
	std::string text;
	bool set = NumberText(data, size, static_cast<size_t>(cursor), &text);
	double expected = set ? strtod(text.c_str(), nullptr) : DBL_MAX;
	double read = package.getFieldAsDouble(cursor);
	if (memcmp(&read, &expected, sizeof(read)) != 0)
		abort();
}

void CheckLong(CUdpMDPackage &package, const uint8_t *data, size_t size, int &cursor)
{
	std::string text;
	bool set = NumberText(data, size, static_cast<size_t>(cursor), &text);
	int64_t expected = set ? strtoll(text.c_str(), nullptr, 10) : INT64_MAX;
	if (package.getFieldAsLong(cursor) != expected)
		abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	char *datagram = new char[size == 0 ? 1 : size];
	if (size != 0)
		memcpy(datagram, data, size);
	CUdpMDPackage package;
	package.SetData(datagram, static_cast<int>(size));
	const int modes[] = {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO};
	fesetround(size == 0 ? FE_TONEAREST : modes[data[size - 1] & 3]);

	package.GetTID();
	package.GetTCPSessionID();
	CFTDDepthMarketDataField depth;
	memset(&depth, 0, sizeof(depth));
	unsigned int sequenceNo = 0;
	package.getMarketData(sequenceNo, &depth);
	CFTDForQuoteRspField forQuote;
	memset(&forQuote, 0, sizeof(forQuote));
	package.getForQuoteRsp(&forQuote);

	// Every field reader from every start, the way a caller walking the record would.
	int cursor = 0;
	for (int i = 0; i < 40 && cursor < static_cast<int>(size); i++) {
		switch (i % 3) {
		case 0:
			CheckLong(package, data, size, cursor);
			break;
		case 1:
			CheckDouble(package, data, size, cursor);
			break;
		default:
			package.getFieldAsString(cursor);
			break;
		}
	}
	fesetround(FE_TONEAREST);
	delete[] datagram;
	return 0;
}
