// Shared pieces of the datagram-stack tests: a channel with scripted results; the manual
// clock, the stepped reactor, the record layer and WaitFor come from the support library.
#ifndef ORVEX_TESTS_SUPPORT_UDPTESTSUPPORT_H
#define ORVEX_TESTS_SUPPORT_UDPTESTSUPPORT_H

#include <string.h>

#include <string>
#include <vector>

#include "network/Channel.h"
#include "support/ManualClock.h"
#include "support/RecordLayer.h"
#include "support/SteppedReactor.h"
#include "support/WaitFor.h"

// A datagram channel whose reads hand out scripted datagrams (a failure where marked) and
// whose writes return writeResult (the length when it is INT_MAX).
class CScriptChannel : public CChannel
{
public:
	CScriptChannel() : CChannel(CHANNEL_TYPE_PTOPUDP, 77) {}
	~CScriptChannel() override
	{
		if (deleted != nullptr)
			*deleted = true;
	}
	void AddRead(const std::string &bytes) { reads.push_back(bytes); }
	void AddReadFailure() { reads.push_back(std::string("\0fail", 5)); }

	std::vector<std::string> reads;
	size_t next = 0;
	std::vector<std::string> written;
	int writeResult = 1 << 30;
	bool *deleted = nullptr;

protected:
	int ReadImp(int size, char *buffer) override
	{
		if (next >= reads.size())
			return 0;
		std::string &r = reads[next++];
		if (r == std::string("\0fail", 5))
			return -1;
		int n = static_cast<int>(r.size()) < size ? static_cast<int>(r.size()) : size;
		memcpy(buffer, r.data(), n);
		return n;
	}
	int WriteImp(int length, char *data) override
	{
		if (writeResult >= length) {
			written.emplace_back(data, length);
			return length;
		}
		return writeResult;
	}
	bool AvailableImp() override { return true; }
	bool DisconnectImp() override { return false; }
	bool CheckConnectionImp() override { return true; }
};

#endif
