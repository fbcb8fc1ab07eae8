// Top of a test stack: keeps the bodies routed to it and answers with result. Runs on the
// thread of the reactor it is built on.
#ifndef ORVEX_TESTS_SUPPORT_RECORDLAYER_H
#define ORVEX_TESTS_SUPPORT_RECORDLAYER_H

#include <string>
#include <vector>

#include "channelprotocol/Protocol.h"
#include "datastruct/Package.h"

class CRecordLayer : public CProtocol
{
public:
	explicit CRecordLayer(CReactor *reactor) : CProtocol(reactor, 0, nullptr, nullptr) {}
	int HandlePackage(CPackage *package, CProtocol *) override
	{
		bodies.emplace_back(package->Address(), package->Length());
		return result;
	}
	std::vector<std::string> bodies;
	int result = 0;
};

#endif
