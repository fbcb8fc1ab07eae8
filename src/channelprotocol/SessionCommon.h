// What the stream session (CSession) and the datagram session (CPTOPUdpSession) do alike,
// written once over the parts each of them owns. Reactor thread only.
#ifndef ORVEX_CHANNELPROTOCOL_SESSIONCOMMON_H
#define ORVEX_CHANNELPROTOCOL_SESSIONCOMMON_H

#include "channelprotocol/Protocol.h"

class CChannel;

class CSessionCommon
{
public:
	// The bottom layer's ids; while reading is suspended the read id is 0.
	static void GetIds(CEventHandler *bottom, bool suspendRead, int *readId, int *writeId);

	// A read or write failure disconnects the session with the event as reason; the delete
	// event deletes it; anything else is ignored. Returns 0.
	template <class TSession>
	static int HandleEvent(TSession *session, int eventId)
	{
		if (eventId == EVENT_READ_FAILED || eventId == EVENT_WRITE_FAILED)
			session->Disconnect(eventId);
		else if (eventId == EVENT_SESSION_DELETE)
			delete session;
		return 0;
	}

	// The traffic log holds every byte in clear, passwords included: "<directory><name>.slog"
	// is created 0600 and appended to, and replaces the channel's earlier log. False when the
	// file cannot be opened.
	static bool OpenChannelLogFile(CChannel *channel, const char *directory, const char *name);
	static void CloseChannelLogFile(CChannel *channel);
};

#endif
