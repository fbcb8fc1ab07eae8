/*
 * Holds the session helpers that do not depend on the session type: masking the read id while
 * reading is suspended, and opening or closing a channel's traffic log file.
 */
#include "channelprotocol/SessionCommon.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <string>

#include "network/Channel.h"

void CSessionCommon::GetIds(CEventHandler *bottom, bool suspendRead, int *readId, int *writeId)
{
	bottom->GetIds(readId, writeId);
	if (suspendRead)
		*readId = 0;
}

bool CSessionCommon::OpenChannelLogFile(CChannel *channel, const char *directory, const char *name)
{
	// No separator is added: "logs/" and "front" give "logs/front.slog". A null part counts as
	// empty.
	std::string path = std::string(directory != nullptr ? directory : "") +
	                   (name != nullptr ? name : "") + ".slog";
	int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
	if (fd < 0)
		return false;
	FILE *file = fdopen(fd, "ab");
	if (file == nullptr) {
		close(fd);
		return false;
	}
	// The earlier log is closed only after the new file opened, so a failed open leaves it in
	// place.
	CloseChannelLogFile(channel);
	channel->SetLogFile(file);
	return true;
}

void CSessionCommon::CloseChannelLogFile(CChannel *channel)
{
	FILE *file = channel->GetLogFile();
	if (file == nullptr)
		return;
	channel->SetLogFile(nullptr);
	fclose(file);
}
