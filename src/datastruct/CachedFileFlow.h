// A cached flow written through to a file flow of its own: messages are read from memory
// (the newest maxCached of them) or, once dropped from memory, from disk. Thread use as for
// CCachedFlow; the file flow is called under the cached flow's lock. The cached flow owns
// the file flow it creates and no other under flow.
#ifndef ORVEX_DATASTRUCT_CACHEDFILEFLOW_H
#define ORVEX_DATASTRUCT_CACHEDFILEFLOW_H

#include "datastruct/CachedFlow.h"

class CFileFlow;

class CCachedFileFlow : public CCachedFlow
{
public:
	// Opens CFileFlow(name, pathPrefix, reuse) and loads its messages; maxCached 0 or less
	// keeps all of them in memory. Messages longer than blockSize cannot be reloaded.
	CCachedFileFlow(const char *name, const char *pathPrefix, bool reuse, int maxCached,
		int blockSize);
	CCachedFileFlow(int flowId, const char *pathPrefix, bool reuse, int maxCached, int blockSize);

	// Only its own file flow may be attached (it is reloaded); any other is a design error.
	int AttachUnderFlow(CFlow *flow) override;
	int AttachUnderFlowNoLock(CFlow *flow) override;

private:
	// Owned through the cached flow, which deletes its under flow.
	CFileFlow *m_fileFlow;
};

#endif
