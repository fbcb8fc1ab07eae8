// A logger that records every output with its level, for golden comparisons.
#ifndef ORVEX_TESTS_CAPTURINGLOGGER_H
#define ORVEX_TESTS_CAPTURINGLOGGER_H

#include <stdarg.h>
#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

#include "utility/Logger.h"

// Stores each formatted message with its level in outputs instead of printing it, so tests can
// compare exact text.
class CapturingLogger : public CLogger
{
public:
	using CLogger::output;
	int output(int level, const char *format, ...) override __attribute__((format(printf, 3, 4)))
	{
		char buf[8192];
		va_list args;
		va_start(args, format);
		// Messages longer than 8191 characters are cut by vsnprintf.
		vsnprintf(buf, sizeof(buf), format, args);
		va_end(args);
		outputs.emplace_back(level, buf);
		return 0;
	}

	// Joins every message in arrival order, dropping the levels.
	std::string Text() const
	{
		std::string all;
		for (const auto &o : outputs)
			all += o.second;
		return all;
	}

	std::vector<std::pair<int, std::string>> outputs;
};

#endif
