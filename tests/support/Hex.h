// Hex text <-> bytes for golden vectors written in tests.
#ifndef ORVEX_TESTS_HEX_H
#define ORVEX_TESTS_HEX_H

#include <stddef.h>

#include <string>
#include <vector>

// "0C 4C 00" to bytes; anything but hex digits is passed over, an odd number of digits
// throws std::invalid_argument.
std::vector<unsigned char> FromHex(const std::string &hex);
// The same bytes as a string.
std::string Hex(const std::string &hex);
// Bytes to "0C 4C 00".
std::string ToHex(const void *data, size_t length);
std::string ToHex(const std::string &bytes);

#endif
