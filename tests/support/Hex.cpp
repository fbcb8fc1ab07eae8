/*
 * Converts between hex text and bytes. FromHex keeps only the hex digits and reads them in pairs,
 * and Hex returns the same bytes as a string. ToHex writes uppercase pairs separated by single
 * spaces.
 */
#include "support/Hex.h"

#include <cctype>
#include <cstdio>
#include <stdexcept>

std::vector<unsigned char> FromHex(const std::string &hex)
{
	std::vector<unsigned char> bytes;
	std::string digits;
	for (char c : hex)
		if (isxdigit(static_cast<unsigned char>(c)))
			digits += c;
	// The parity check runs after filtering, so "0C 4" throws, while "0C:4C" gives two bytes.
	if (digits.size() % 2 != 0)
		throw std::invalid_argument("odd number of hex digits");
	for (size_t i = 0; i < digits.size(); i += 2)
		bytes.push_back(static_cast<unsigned char>(std::stoi(digits.substr(i, 2), nullptr, 16)));
	return bytes;
}

std::string Hex(const std::string &hex)
{
	std::vector<unsigned char> bytes = FromHex(hex);
	return std::string(bytes.begin(), bytes.end());
}

std::string ToHex(const void *data, size_t length)
{
	const unsigned char *p = static_cast<const unsigned char *>(data);
	std::string text;
	char buf[4];
	for (size_t i = 0; i < length; i++) {
		// A space goes only before bytes after the first; buf fits " FF" plus the terminator,
		// exactly 4 chars.
		snprintf(buf, sizeof(buf), i ? " %02X" : "%02X", p[i]);
		text += buf;
	}
	return text;
}

std::string ToHex(const std::string &bytes)
{
	return ToHex(bytes.data(), bytes.size());
}
