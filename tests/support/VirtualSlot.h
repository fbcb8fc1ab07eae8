// The vtable slot of a virtual member function, read from its pointer: the slot-order tests of
// the interfaces prove their binary layout with it.
#ifndef ORVEX_TESTS_SUPPORT_VIRTUALSLOT_H
#define ORVEX_TESTS_SUPPORT_VIRTUALSLOT_H

#include <stddef.h>
#include <string.h>

// Through the Itanium C++ ABI, where the pointer holds 1 + 8 * slot in its first word; -1 for
// anything else.
template <class TMember>
ptrdiff_t VirtualSlot(TMember member)
{
	static_assert(sizeof(member) == 2 * sizeof(ptrdiff_t), "Itanium member-function pointer");
	ptrdiff_t words[2];
	memcpy(words, &member, sizeof(words));
	if (words[1] != 0 || words[0] % 8 != 1)
		return -1;
	return (words[0] - 1) / 8;
}

#endif
