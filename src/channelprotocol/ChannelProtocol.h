// The bottom layer over a stream channel: reads the channel into a receive buffer and
// passes the bytes up to the layer attached with id 0; keeps what goes down in a write
// cache and writes it at once when it can, else when the socket is writable or on a 1 s
// timer. Input, output and timers on the reactor thread; Push from any thread (the lock).
// The channel is the session's; this layer never deletes it.
#ifndef ORVEX_CHANNELPROTOCOL_CHANNELPROTOCOL_H
#define ORVEX_CHANNELPROTOCOL_CHANNELPROTOCOL_H

#include "channelprotocol/ChannelPackage.h"
#include "channelprotocol/Protocol.h"
#include "datastruct/CacheList.h"
#include "event/Mutex.h"

class CChannel;

class CChannelProtocol : public CProtocol
{
public:
	CChannelProtocol(CReactor *reactor, CChannel *channel, int recvSize);
	~CChannelProtocol() override;

	// Any thread. Appends the frame to the write cache and writes what the socket takes
	// (inside a batch, nothing yet).
	int Push(CPackage *package, CProtocol *upper) override;

	// For the holder of the session's send lock: the frames pushed in the batch's scope go
	// out together when it ends (however the scope is left), in one write instead of one
	// each, which is what lets a reactor thread behind on a busy queue catch up.
	class CBatch
	{
	public:
		explicit CBatch(CChannelProtocol *protocol) : m_pProtocol(protocol) { m_pProtocol->BeginBatch(); }
		~CBatch() { m_pProtocol->EndBatch(); }
		CBatch(const CBatch &) = delete;
		CBatch &operator=(const CBatch &) = delete;

	private:
		CChannelProtocol *m_pProtocol;
	};

	int HandleInput() override;
	int HandleOutput() override;
	void OnTimer(int timerId) override;
	void GetIds(int *readId, int *writeId) override;

	// Writes from the cache; a failed write sends 0x1002 to the error handler after the
	// lock is released. 0 or the channel's negative write result.
	int Flush();
	// The same for a caller holding the lock; sends no event.
	int FlushNoLock();
	bool IsWriteBusy();
	// Closes the channel under the lock, so that no Push is half way into a write on a
	// descriptor number that may be reused at once.
	void DisconnectChannel();

	CChannel *GetChannel() const { return m_pChannel; }

private:
	void BeginBatch();
	void EndBatch();

	// Guards the write cache and every write to the channel. A mutex: it is held across the
	// send (over TLS also the TLS object's lock and its write), and a waiter must not spin
	// while the holder is in the kernel. Taken under the session's send lock.
	CSpinMutex m_lock;
	CChannel *m_pChannel;
	CCacheList m_cache;
	CChannelPackage m_package;
	bool m_bBatching = false;
};

#endif
