// Shared pieces of the network tests: a layer that records what reaches the bottom of a
// stack, a handler that records the events sent to it, and a channel with scripted results.
#ifndef ORVEX_TESTS_SUPPORT_NETTESTSUPPORT_H
#define ORVEX_TESTS_SUPPORT_NETTESTSUPPORT_H

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "channelprotocol/Protocol.h"
#include "datastruct/Package.h"
#include "event/EventHandler.h"
#include "event/SelectReactor.h"
#include "network/Channel.h"
#include "support/Hex.h"
#include "support/RecordLayer.h"
#include "support/SteppedReactor.h"

// Bottom of a test stack: keeps every frame pushed into it.
class CCaptureLayer : public CProtocol
{
public:
	explicit CCaptureLayer(CReactor *reactor) : CProtocol(reactor, 0, nullptr, nullptr) {}
	int Push(CPackage *package, CProtocol *) override
	{
		frames.emplace_back(package->Address(), package->Length());
		return pushResult;
	}
	std::string All() const
	{
		std::string all;
		for (const auto &f : frames)
			all += f;
		return all;
	}
	std::vector<std::string> frames;
	int pushResult = 0;
};

class CEventRecorder : public CEventHandler
{
public:
	explicit CEventRecorder(CReactor *reactor) : CEventHandler(reactor) {}
	int HandleEvent(int eventId, unsigned int param, void *) override
	{
		events.emplace_back(eventId, param);
		return 0;
	}
	std::vector<std::pair<int, unsigned int>> events;
};

// A package whose window holds the given bytes, as a lower layer passes them up.
inline void LoadPackage(CPackage &pkg, const std::string &bytes, int room = 0)
{
	pkg.ConstructAllocate(static_cast<int>(bytes.size()) + room, 0);
	pkg.Allocate(static_cast<int>(bytes.size()));
	if (!bytes.empty())
		memcpy(pkg.Address(), bytes.data(), bytes.size());
}

inline std::string Window(CPackage &pkg)
{
	return std::string(pkg.Address(), pkg.Length());
}

// A channel whose transport is a script: each read hands out the next scripted piece
// ("" = nothing now), or fails when the piece is marked; writes take up to writeLimit
// bytes per call (-1 fails them).
class CScriptedChannel : public CChannel
{
public:
	explicit CScriptedChannel(TChannelType type = CHANNEL_TYPE_STREAM, int id = 42)
		: CChannel(type, id)
	{
	}
	struct Piece
	{
		std::string bytes;
		bool fail;
	};
	void AddRead(const std::string &bytes) { pieces.push_back({bytes, false}); }
	void AddReadFailure() { pieces.push_back({"", true}); }

	std::vector<Piece> pieces;
	size_t next = 0;
	int reads = 0;
	std::string written;
	int writeLimit = 1 << 30;
	int writes = 0;
	int readSizeAsked = -1;

protected:
	int ReadImp(int size, char *buffer) override
	{
		reads++;
		readSizeAsked = size;
		if (next >= pieces.size())
			return 0;
		Piece &p = pieces[next];
		if (p.fail) {
			next++;
			return -1;
		}
		int n = static_cast<int>(p.bytes.size()) < size ? static_cast<int>(p.bytes.size()) : size;
		memcpy(buffer, p.bytes.data(), n);
		p.bytes.erase(0, n);
		if (p.bytes.empty())
			next++;
		return n;
	}
	int WriteImp(int length, char *data) override
	{
		writes++;
		if (writeLimit < 0)
			return -1;
		int n = length < writeLimit ? length : writeLimit;
		written.append(data, n);
		return n;
	}
	bool AvailableImp() override { return true; }
	bool DisconnectImp() override { return false; }
	bool CheckConnectionImp() override { return true; }
};

#endif
