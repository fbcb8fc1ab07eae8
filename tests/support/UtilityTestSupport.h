// Shared helpers of the utility tests: the recording probe logger, a clock the test sets by
// hand, a parameter map from a table, and (from the support library) a scratch directory.
#ifndef ORVEX_TESTS_SUPPORT_UTILITYTESTSUPPORT_H
#define ORVEX_TESTS_SUPPORT_UTILITYTESTSUPPORT_H

#include <stdlib.h>

#include <atomic>
#include <fstream>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "support/ManualClock.h"
#include "utility/ParameterMap.h"
#include "support/RecordingProbeLogger.h"
#include "support/TempDir.h"

class TableParameters : public CParameterMap
{
public:
	explicit TableParameters(std::map<std::string, std::string> table) : m_table(std::move(table))
	{
	}
	TableParameters(std::initializer_list<std::pair<const std::string, std::string>> table)
		: m_table(table)
	{
	}
	char *getConfig(const char *name, int *) override
	{
		auto it = m_table.find(name);
		return it != m_table.end() ? &it->second[0] : m_empty;
	}

private:
	std::map<std::string, std::string> m_table;
	char m_empty[1] = {'\0'};
};

// A fatal report with the source path as the tree names it: a compiler cache that rewrites
// paths relative to the build directory adds leading "../" parts, which are dropped here.
inline std::string Report(const std::string &out)
{
	std::string text = out;
	const std::string marker = " of file ";
	size_t at = text.find(marker);
	if (at == std::string::npos)
		return text;
	size_t from = at + marker.size();
	size_t to = from;
	while (text.compare(to, 3, "../") == 0)
		to += 3;
	return text.erase(from, to - from);
}

#endif
