// Counter flows of topics, one per topic id, under the API's path prefix (files named by
// the id in eight lower-case hexadecimal digits). Built and destroyed with the user API
// object; no lock (one thread at a time). Owns its flows.
#ifndef ORVEX_USERAPI_ORVEXMARKETDATAFLOWMANAGER_H
#define ORVEX_USERAPI_ORVEXMARKETDATAFLOWMANAGER_H

#include <string>

#include "datastruct/HashMap.h"

class COrvexUserFlow;

class COrvexMarketDataFlowManager
{
public:
	explicit COrvexMarketDataFlowManager(const char *pathPrefix);
	~COrvexMarketDataFlowManager();
	COrvexMarketDataFlowManager(const COrvexMarketDataFlowManager &) = delete;
	COrvexMarketDataFlowManager &operator=(const COrvexMarketDataFlowManager &) = delete;

	// Opens the topic's counter flow (reusing its file); false when the topic has one.
	bool RegisterTopic(unsigned int topicId);
	// The topic's flow, or null.
	COrvexUserFlow *GetFlow(unsigned int topicId);

private:
	std::string m_pathPrefix;
	CHashMap<unsigned int, COrvexUserFlow *, HashInt> m_flows;
};

#endif
