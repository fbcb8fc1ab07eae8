/*
 * Builds front-connection bytes by wrapping layer around layer: a body of field records gets the
 * 20-byte FTDC header, then the two-byte compression header with an optional zero-run encoding,
 * then the XMP header. Every multi-byte number is written big-endian through Put16 and Put32.
 */
#include "support/FTDCWire.h"

namespace {

void Put16(std::string &out, uint16_t v)
{
	// High byte first: 0x1234 becomes 0x12 then 0x34.
	out.push_back(static_cast<char>(v >> 8));
	out.push_back(static_cast<char>(v & 0xFF));
}

void Put32(std::string &out, uint32_t v)
{
	Put16(out, static_cast<uint16_t>(v >> 16));
	Put16(out, static_cast<uint16_t>(v & 0xFFFF));
}

} // namespace

namespace FTDCWire {

std::string Record(uint16_t fieldId, const std::string &bytes)
{
	std::string out;
	Put16(out, fieldId);
	Put16(out, static_cast<uint16_t>(bytes.size()));
	return out + bytes;
}

std::string Package(const TWireHeader &h, const std::string &body)
{
	std::string out;
	out.push_back(static_cast<char>(h.version));
	out.push_back(static_cast<char>(h.chain));
	Put16(out, h.series);
	Put32(out, h.tid);
	Put32(out, h.seq);
	Put16(out, h.fieldCount);
	// A contentLength of -1 stands for the body's real size; otherwise the given value is written,
	// cast to 16 bits.
	Put16(out, static_cast<uint16_t>(h.contentLength < 0 ? body.size() : h.contentLength));
	Put32(out, h.requestId);
	return out + body;
}

std::string ZeroRun(const std::string &plain)
{
	std::string out;
	for (size_t i = 0; i < plain.size();) {
		unsigned char b = static_cast<unsigned char>(plain[i]);
		if (b == 0) {
			size_t n = 0;
			// A run ends after 15 zeros, so 20 zero bytes become 0xEF followed by 0xE5.
			while (n < 15 && i + n < plain.size() && plain[i + n] == 0)
				n++;
			out.push_back(static_cast<char>(0xE0 + n));
			i += n;
			continue;
		}
		// A literal byte in 0xE0 to 0xEF gets an 0xE0 prefix so it is not read as a run: 0xE3
		// becomes 0xE0 0xE3.
		if (b >= 0xE0 && b <= 0xEF)
			out.push_back(static_cast<char>(0xE0));
		out.push_back(static_cast<char>(b));
		i++;
	}
	return out;
}

std::string Compressed(const std::string &frame, uint8_t method, uint8_t upperId)
{
	std::string out;
	out.push_back(static_cast<char>(upperId));
	out.push_back(static_cast<char>(method));
	// Only method 3 encodes the frame; any other method leaves it plain.
	return out + (method == 3 ? ZeroRun(frame) : frame);
}

std::string Xmp(const std::string &body, uint8_t type)
{
	std::string out;
	out.push_back(static_cast<char>(type));
	out.push_back(0);
	Put16(out, static_cast<uint16_t>(body.size()));
	return out + body;
}

std::string Frame(const TWireHeader &header, const std::string &body)
{
	return Xmp(Compressed(Package(header, body)));
}

} // namespace FTDCWire
