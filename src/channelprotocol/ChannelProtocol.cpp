#include "channelprotocol/ChannelProtocol.h"

#include <algorithm>

#include "event/Reactor.h"
#include "network/Channel.h"

static const int CACHE_BLOCK_MIN = 20000;
static const int FLUSH_TIMER = 1;
static const int FLUSH_INTERVAL_MS = 1000;
static const int MAX_READS_PER_INPUT = 8;
static const int MAX_WRITES_PER_FLUSH = 8;
static const int MAX_WRITE_PIECE = 8192;

CChannelProtocol::CChannelProtocol(CReactor *reactor, CChannel *channel, int recvSize)
	: CProtocol(reactor, 0, nullptr, nullptr), m_pChannel(channel),
	  m_cache(std::max(recvSize, CACHE_BLOCK_MIN)), m_package(recvSize)
{
	if (m_pChannel->GetChannelType() == CHANNEL_TYPE_STREAM)
		SetTimer(FLUSH_TIMER, FLUSH_INTERVAL_MS);
}

CChannelProtocol::~CChannelProtocol()
{
}

int CChannelProtocol::HandleInput()
{
	int result = 0;
	for (int pass = 0; pass < MAX_READS_PER_INPUT; pass++) {
		int n = m_package.ReadFromChannel(m_pChannel);
		if (n < 0) {
			ReportError(EVENT_READ_FAILED);
			return -1;
		}
		// A stream read that left room in the buffer took all the socket had (a TLS channel
		// also all its library had decrypted): the next read would find nothing until the
		// next readable event.
		bool drained =
			n == 0 || (m_pChannel->GetChannelType() == CHANNEL_TYPE_STREAM && !m_package.IsFull());
		result = Pop(&m_package);
		if (result != 0)
			return result;
		// A frame above may have ended the session; its channel is closed by now.
		if (!m_pChannel->IsConnected())
			return -1;
		if (drained)
			break;
	}
	return result;
}

int CChannelProtocol::Push(CPackage *package, CProtocol *)
{
	bool leftOver;
	{
		CLockGuard guard(m_lock);
		if (m_pChannel->GetChannelType() != CHANNEL_TYPE_STREAM) {
			int length = package->Length();
			return m_pChannel->Write(length, package->Address()) == length ? 0 : -1;
		}
		m_cache.PushBack(package->Address(), package->Length());
		if (m_bBatching)
			return 0;
		// A failure here shows at the next Flush, which reports it.
		FlushNoLock();
		leftOver = !m_cache.IsEmpty();
	}
	// What the socket did not take waits for it to become writable, which the loop watches
	// only from its next pass on: a loop asleep since before this push must wake. Outside
	// the lock, which the woken loop takes at once.
	if (leftOver && m_pReactor != nullptr)
		m_pReactor->WakeUp();
	return 0;
}

void CChannelProtocol::BeginBatch()
{
	CLockGuard guard(m_lock);
	m_bBatching = true;
}

void CChannelProtocol::EndBatch()
{
	CLockGuard guard(m_lock);
	m_bBatching = false;
	// As for a single Push: a failure shows at the next Flush, and what the socket did not
	// take is watched from the pass that follows.
	FlushNoLock();
}

int CChannelProtocol::FlushNoLock()
{
	if (!m_pChannel->CheckConnection())
		return 0;
	for (int i = 0; i < MAX_WRITES_PER_FLUSH; i++) {
		int length = MAX_WRITE_PIECE;
		char *data = static_cast<char *>(m_cache.GetData(length));
		if (data == nullptr)
			break;
		int n = m_pChannel->Write(length, data);
		if (n < 0)
			return n;
		m_cache.PopFront(n);
		if (n < length)
			break;
	}
	return 0;
}

int CChannelProtocol::Flush()
{
	// The event goes out with the lock free: the session's disconnect flushes again.
	int result;
	{
		CLockGuard guard(m_lock);
		result = FlushNoLock();
	}
	if (result < 0)
		ReportError(EVENT_WRITE_FAILED);
	return result;
}

int CChannelProtocol::HandleOutput()
{
	return Flush();
}

void CChannelProtocol::OnTimer(int)
{
	Flush();
}

void CChannelProtocol::GetIds(int *readId, int *writeId)
{
	CLockGuard guard(m_lock);
	if (m_pChannel->Available()) {
		*readId = m_pChannel->GetSelectId();
		*writeId = m_cache.IsEmpty() ? 0 : m_pChannel->GetSelectId();
	} else {
		*readId = 0;
		*writeId = 0;
	}
}

bool CChannelProtocol::IsWriteBusy()
{
	CLockGuard guard(m_lock);
	return !m_cache.IsEmpty();
}

void CChannelProtocol::DisconnectChannel()
{
	CLockGuard guard(m_lock);
	m_pChannel->Disconnect();
}
