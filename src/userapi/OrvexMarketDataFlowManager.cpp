/*
 * Keeps one counter flow per topic, deleted with the manager.
 */
#include "userapi/OrvexMarketDataFlowManager.h"

#include <stdio.h>

#include "userapi/OrvexUserFlow.h"

COrvexMarketDataFlowManager::COrvexMarketDataFlowManager(const char *pathPrefix) : m_pathPrefix(pathPrefix) {}

COrvexMarketDataFlowManager::~COrvexMarketDataFlowManager()
{
	for (auto it = m_flows.Begin(); !it.IsEnd(); ++it)
		delete it.GetValue();
}

bool COrvexMarketDataFlowManager::RegisterTopic(unsigned int topicId)
{
	if (GetFlow(topicId) != nullptr)
		return false;
	char name[16];
	// Example: topic 26 gives the name 0000001a, so the file is the prefix plus 0000001a.con.
	// Eight digits and the terminator fit in 16 bytes.
	snprintf(name, sizeof(name), "%08x", topicId);
	m_flows.Insert(topicId, new COrvexUserFlow(name, m_pathPrefix.c_str(), true));
	return true;
}

COrvexUserFlow *COrvexMarketDataFlowManager::GetFlow(unsigned int topicId)
{
	COrvexUserFlow **found = m_flows.Find(topicId);
	return found != nullptr ? *found : nullptr;
}
