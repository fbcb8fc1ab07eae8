// Reads a name server's reply, which may arrive in pieces of any size: a header (front
// kind, number of fronts) and six bytes per front (IPv4 address in network order, port low
// byte first), each front turned into a location text. Pure: it touches nothing but its
// own state, which lives on the main reactor thread inside the name-server factory.
#ifndef ORVEX_NSPROTOCOL_NSREPLYREADER_H
#define ORVEX_NSPROTOCOL_NSREPLYREADER_H

#include <string>
#include <vector>

class CServiceName;

// Front kinds of a reply; any other value means TCP.
const int NS_FRONT_KIND_UDP = 0;
const int NS_FRONT_KIND_TLS = 2;

struct TNsReplyProgress
{
	bool headerParsed; // in this piece: the registered fronts are to be replaced now
	bool complete;     // as many fronts as announced (or more) have been read
};

class CNsReplyReader
{
public:
	CNsReplyReader();
	~CNsReplyReader();
	CNsReplyReader(const CNsReplyReader &) = delete;
	CNsReplyReader &operator=(const CNsReplyReader &) = delete;

	// A new exchange: the next piece starts with the header.
	void Reset();

	// Takes one piece and appends the location text of every front it completes. When
	// the name server itself was reached through a proxy (nameServer has a proxy type,
	// looked at when the header is read) each front is reached through the same proxy.
	// Only the bytes given are read, whatever their number or content.
	TNsReplyProgress Feed(const char *piece, int length, const CServiceName *nameServer,
	                      std::vector<std::string> *fronts);

	bool FirstPieceExpected() const { return m_firstPieceExpected; }
	int GetFrontKind() const { return m_frontKind; }
	int GetFrontsExpected() const { return m_frontsExpected; }
	// Bytes of an unfinished header or entry carried to the next piece (0 to 5).
	int GetKeptBytes() const { return m_kept; }

	// The text of one front: "tcp://a.b.c.d:port", "ssl://..." or, through a proxy,
	// "<type>://a.b.c.d:port/user:password@proxyhost:proxyport". False, and no text,
	// for a UDP front reached directly, which no transport carries.
	static bool FormatFront(int kind, const unsigned char address[4], int port,
	                        const CServiceName *proxy, std::string *text);

private:
	bool m_firstPieceExpected;
	int m_frontKind;
	int m_frontsExpected;
	const CServiceName *m_nameServer; // as seen at the header; owned by its connecter
	unsigned char m_keptBytes[6];
	int m_kept;
};

#endif
