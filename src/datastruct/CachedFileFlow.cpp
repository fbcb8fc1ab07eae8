/*
 * Gives CCachedFlow a CFileFlow of its own as under flow, with each append synced to it. Each
 * constructor builds the file flow by name or by id and attaches it, which reloads its stored
 * messages into memory.
 */
#include "datastruct/CachedFileFlow.h"

#include "datastruct/FileFlow.h"
#include "utility/Errors.h"

CCachedFileFlow::CCachedFileFlow(const char *name, const char *pathPrefix, bool reuse,
	int maxCached, int blockSize)
	: CCachedFlow(true, maxCached, blockSize), m_fileFlow(new CFileFlow(name, pathPrefix, reuse))
{
	CCachedFlow::AttachUnderFlow(m_fileFlow);
}

CCachedFileFlow::CCachedFileFlow(int flowId, const char *pathPrefix, bool reuse, int maxCached,
	int blockSize)
	: CCachedFlow(true, maxCached, blockSize), m_fileFlow(new CFileFlow(flowId, pathPrefix, reuse))
{
	CCachedFlow::AttachUnderFlow(m_fileFlow);
}

int CCachedFileFlow::AttachUnderFlow(CFlow *flow)
{
	// Reattaching the same file flow, as Truncate does, reloads it without deleting it.
	if (flow != m_fileFlow)
		REPORT_DESIGN_ERROR("CCachedFileFlow can't attach under flow", __LINE__);
	return CCachedFlow::AttachUnderFlow(flow);
}

int CCachedFileFlow::AttachUnderFlowNoLock(CFlow *flow)
{
	if (flow != m_fileFlow)
		REPORT_DESIGN_ERROR("CCachedFileFlow can't attach under flow", __LINE__);
	return CCachedFlow::AttachUnderFlowNoLock(flow);
}
