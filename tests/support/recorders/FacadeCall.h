// One call as a recorder saw it: the name and every argument as an integer (pointers by
// address, so that "unchanged" means the very same pointer).
#ifndef ORVEX_TESTS_SUPPORT_RECORDERS_FACADECALL_H
#define ORVEX_TESTS_SUPPORT_RECORDERS_FACADECALL_H

#include <cstdint>
#include <string>
#include <vector>

struct TFacadeCall
{
	std::string name;
	std::vector<std::intptr_t> args;
	bool operator==(const TFacadeCall &o) const { return name == o.name && args == o.args; }
};

#endif
