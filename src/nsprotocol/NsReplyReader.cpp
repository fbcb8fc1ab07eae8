#include "nsprotocol/NsReplyReader.h"

#include <stdio.h>
#include <string.h>

#include "network/ServiceName.h"

static const int NS_HEADER_SIZE = 2;
static const int NS_ENTRY_SIZE = 6;

CNsReplyReader::CNsReplyReader()
{
	m_nameServer = nullptr;
	Reset();
	m_frontKind = 1;
	m_frontsExpected = 0;
}

CNsReplyReader::~CNsReplyReader()
{
}

void CNsReplyReader::Reset()
{
	m_firstPieceExpected = true;
	m_kept = 0;
}

bool CNsReplyReader::FormatFront(int kind, const unsigned char address[4], int port,
                                 const CServiceName *proxy, std::string *text)
{
	char dotted[16];
	snprintf(dotted, sizeof(dotted), "%d.%d.%d.%d", address[0], address[1], address[2], address[3]);
	// Large enough for the longest proxy form: the parts are bounded by the location.
	std::vector<char> buffer(128 + (proxy != nullptr ? strlen(proxy->GetLocation()) * 2 : 0));
	if (proxy != nullptr && proxy->GetProxyType()[0] != '\0') {
		snprintf(buffer.data(), buffer.size(), "%s://%s:%d/%s:%s@%s:%d", proxy->GetProxyType(),
		         dotted, port, proxy->GetProxyUser(), proxy->GetProxyPassword(),
		         proxy->GetProxyHost(), proxy->GetProxyPort());
	} else if (kind == NS_FRONT_KIND_UDP) {
		// "udp" fronts have no transport: connecting them could only fail, every time.
		return false;
	} else {
		snprintf(buffer.data(), buffer.size(), "%s://%s:%d",
		         kind == NS_FRONT_KIND_TLS ? "ssl" : "tcp", dotted, port);
	}
	text->assign(buffer.data());
	// The proxy form holds the proxy password.
	memset(buffer.data(), 0, buffer.size());
	return true;
}

TNsReplyProgress CNsReplyReader::Feed(const char *piece, int length, const CServiceName *nameServer,
                                      std::vector<std::string> *fronts)
{
	TNsReplyProgress progress = {false, false};
	const unsigned char *in = reinterpret_cast<const unsigned char *>(piece);
	if (in == nullptr || length < 0)
		length = 0;
	int at = 0;

	// Bytes are taken one entry at a time into a six-byte window, so that no piece size
	// can push the kept bytes past their buffer.
	if (m_firstPieceExpected) {
		while (m_kept < NS_HEADER_SIZE && at < length)
			m_keptBytes[m_kept++] = in[at++];
		if (m_kept < NS_HEADER_SIZE)
			return progress;
		m_firstPieceExpected = false;
		progress.headerParsed = true;
		m_frontKind = static_cast<signed char>(m_keptBytes[0]);
		m_frontsExpected = static_cast<signed char>(m_keptBytes[1]);
		m_nameServer = nameServer;
		m_kept = 0;
	}

	for (;;) {
		while (m_kept < NS_ENTRY_SIZE && at < length)
			m_keptBytes[m_kept++] = in[at++];
		if (m_kept < NS_ENTRY_SIZE)
			break;
		m_kept = 0;
		int port = m_keptBytes[4] | (m_keptBytes[5] << 8);
		std::string text;
		if (FormatFront(m_frontKind, m_keptBytes, port, m_nameServer, &text))
			fronts->push_back(text);
		m_frontsExpected--;
	}
	progress.complete = m_frontsExpected <= 0;
	return progress;
}
