// A configuration of name=value lines read once from a file at construction, answering
// look-ups by name. Complete after its constructor and never changed: any thread may read
// it. It owns its items; their texts stay in stringMemory after it is gone.
#ifndef ORVEX_UTILITY_CONFIG_H
#define ORVEX_UTILITY_CONFIG_H

#include <vector>

#include "utility/BaseObject.h"
#include "utility/ParameterMap.h"

class CConfigItem;

class CConfig : public CBaseObject, public CParameterMap
{
public:
	// A file that cannot be opened and lines without a name are reported as "EnvError"
	// events; the configuration is then empty, or the line skipped.
	explicit CConfig(const char *path);
	~CConfig() override;
	CConfig(const CConfig &) = delete;
	CConfig &operator=(const CConfig &) = delete;

	int isA(const char *name) override;
	const char *getType() override;
	void output(CLogger *logger, int indent) override;

	// Names match byte for byte, spaces included. When nothing matches, *position becomes
	// one more than the larger of the start and the item count.
	char *getConfig(const char *name, int *position = nullptr) override;

	int getItemCount() const { return static_cast<int>(m_items.size()); }

private:
	void readLine(char *buffer, const char *path);

	std::vector<CConfigItem *> m_items; // in file order
};

// The configuration the memory allocators read their settings from; null unless a program
// sets it.
extern CConfig *currentConfig;

#endif
