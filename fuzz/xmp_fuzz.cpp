// Feeds an arbitrary byte stream, cut into pieces of varying size, through a channel into
// an XMP session: framing, control frames, routing and the malformed-frame disconnect.
// The first byte seeds the piece sizes; the rest is the stream.
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include "channelprotocol/Protocol.h"
#include "channelprotocol/SessionCallback.h"
#include "datastruct/Package.h"
#include "event/SelectReactor.h"
#include "network/Channel.h"
#include "xmpprotocol/XMPPackage.h"
#include "xmpprotocol/XMPProtocol.h"
#include "xmpprotocol/XMPSession.h"

namespace {

class CFuzzChannel : public CChannel
{
public:
	CFuzzChannel(const uint8_t *data, size_t size, uint8_t seed)
		: CChannel(CHANNEL_TYPE_STREAM, 1000), m_data(data), m_size(size), m_state(seed | 1u)
	{
	}
	bool Drained() const { return m_pos >= m_size; }

protected:
	int ReadImp(int size, char *buffer) override
	{
		if (m_pos >= m_size)
			return 0;
		m_state = m_state * 1103515245u + 12345u;
		size_t piece = 1 + (m_state >> 16) % 700;
		if (piece > m_size - m_pos)
			piece = m_size - m_pos;
		if (piece > static_cast<size_t>(size))
			piece = static_cast<size_t>(size);
		memcpy(buffer, m_data + m_pos, piece);
		m_pos += piece;
		return static_cast<int>(piece);
	}
	int WriteImp(int length, char *) override { return length; }
	bool AvailableImp() override { return true; }
	bool DisconnectImp() override { return false; }
	bool CheckConnectionImp() override { return true; }

private:
	const uint8_t *m_data;
	size_t m_size;
	size_t m_pos = 0;
	unsigned m_state;
};

class CCheckingUpper : public CProtocol
{
public:
	explicit CCheckingUpper(CReactor *reactor) : CProtocol(reactor, 0, nullptr, nullptr) {}
	int HandlePackage(CPackage *package, CProtocol *) override
	{
		if (package->Length() < 0 || package->Length() > XMP_MAX_BODY)
			__builtin_trap();
		volatile char sink = 0;
		for (int i = 0; i < package->Length(); i++)
			sink ^= package->Address()[i];
		(void)sink;
		return 0;
	}
};

class CCallback : public CSessionCallback
{
public:
	void OnSessionConnected(CSession *) override {}
	void OnSessionDisconnected(CSession *, int reason) override
	{
		if (++reports > 1 || (reason != 0x2003 && reason != 0x1001 && reason != 0))
			__builtin_trap();
	}
	void OnSessionWarning(CSession *, int, int) override {}
	int reports = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
	if (size < 1)
		return 0;
	// A reactor per input: removed timers of earlier sessions never pile up in its heap.
	CSelectReactor *reactor = new CSelectReactor();
	CFuzzChannel *channel = new CFuzzChannel(data + 1, size - 1, data[0]);
	CXMPSession *session = new CXMPSession(reactor, channel);
	CCallback callback;
	session->RegisterSessionCallback(&callback);
	CCheckingUpper *upper = new CCheckingUpper(reactor);
	upper->AttachLower(session->GetXMPProtocol(), 2);
	for (int round = 0; round < 64 && !session->IsDisconnected() && !channel->Drained(); round++)
		session->HandleInput();
	bool ended = session->IsDisconnected();
	delete upper;
	if (ended)
		reactor->DispatchEvents(); // the posted self-delete
	else
		delete session;
	delete reactor;
	return 0;
}
