// XMP frames as the front sends them, for the receive benchmarks: the four-byte header
// (type, no extension, body length high byte first) and the body.
#ifndef ORVEX_BENCH_XMPFRAME_H
#define ORVEX_BENCH_XMPFRAME_H

#include <string>

inline std::string XMPFrame(char type, const std::string &body)
{
	std::string frame;
	frame.push_back(type);
	frame.push_back(0);
	frame.push_back(static_cast<char>(body.size() >> 8));
	frame.push_back(static_cast<char>(body.size() & 0xFF));
	return frame + body;
}

#endif
