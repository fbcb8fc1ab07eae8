// Name/value look-up by name, with a position for repeated names. The configuration
// reader implements it; the monitor indexes read their settings through it.
// Read-only once built: any thread may look up.
#ifndef ORVEX_UTILITY_PARAMETERMAP_H
#define ORVEX_UTILITY_PARAMETERMAP_H

class CParameterMap
{
public:
	// The value of the first entry named name at or after *position (0 when position is
	// null); "" when there is none. position, when given, moves past the entry found.
	virtual char *getConfig(const char *name, int *position = nullptr) = 0;
	virtual ~CParameterMap() {}
};

#endif
