// The moves of the field-record encoding: a number copied with its bytes reversed (host
// little-endian to wire big-endian and back; the reversal is its own inverse). Shared by the
// describers' table walk and the generated per-record converters. Pure; any thread.
#ifndef ORVEX_DATASTRUCT_WIRECOPY_H
#define ORVEX_DATASTRUCT_WIRECOPY_H

#include <stdint.h>
#include <string.h>

// Inline rather than the describer's exported ChangeEndianCopy routines: an exported
// function may be interposed in a shared library, so calls to it are never inlined, and one
// call per member made a record's conversion several times slower than copying it.
inline void WireSwap2(char *to, const char *from)
{
	uint16_t value;
	memcpy(&value, from, sizeof(value));
	value = __builtin_bswap16(value);
	memcpy(to, &value, sizeof(value));
}

inline void WireSwap4(char *to, const char *from)
{
	uint32_t value;
	memcpy(&value, from, sizeof(value));
	value = __builtin_bswap32(value);
	memcpy(to, &value, sizeof(value));
}

inline void WireSwap8(char *to, const char *from)
{
	uint64_t value;
	memcpy(&value, from, sizeof(value));
	value = __builtin_bswap64(value);
	memcpy(to, &value, sizeof(value));
}

#endif
