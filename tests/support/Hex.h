// Hex text <-> bytes for golden vectors written in tests.
#ifndef ORVEX_TESTS_HEX_H
#define ORVEX_TESTS_HEX_H

#include <string>
#include <vector>

// "0C 4C 00" (spaces optional) to bytes.
std::vector<unsigned char> FromHex(const std::string &hex);
// Bytes to "0C 4C 00".
std::string ToHex(const void *data, size_t length);

#endif
