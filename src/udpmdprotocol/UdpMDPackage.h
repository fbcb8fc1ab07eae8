// One text record of the UDP market-data feed, written into or read from the package's
// window: a kind marker, fields each ending in '^', and a final '~'. The readers never
// look outside the window, whatever a datagram holds. One thread at a time; a received
// record is valid only while it is being delivered (the buffer is reused).
#ifndef ORVEX_UDPMDPROTOCOL_UDPMDPACKAGE_H
#define ORVEX_UDPMDPROTOCOL_UDPMDPACKAGE_H

#include <stdint.h>

#include <string>

#include "datastruct/Package.h"

struct CFTDDepthMarketDataField;
struct CFTDForQuoteRspField;

const int UDPMD_TID_LOGIN = 0x3000;
const int UDPMD_TID_RSP_LOGIN = 0x3001;
const int UDPMD_TID_MARKET_DATA = 0xF101;
const int UDPMD_TID_FOR_QUOTE_RSP = 0xF102;

// Body size of every record package the system builds.
const int UDPMD_PACKAGE_SIZE = 1024;

class CUdpMDPackage : public CPackage
{
public:
	CUdpMDPackage();
	~CUdpMDPackage() override;

	int GetActiveID() override;
	int ValidPackage() override;
	int MakePackage() override;

	// A package with a body of 1024 bytes behind the given reserve.
	static CUdpMDPackage *CreatePackage(int reserve);

	// Kind of the record in the window: one of the UDPMD_TID_ values, or 0.
	int GetTID();
	// The id after the login-request prefix, 0 for any other record.
	unsigned int GetTCPSessionID();

	// Writers start the window at the first byte of the buffer and leave a NUL after it.
	// A record that would not fit leaves an empty window: makeMarketData and
	// makeForQuoteRsp then return -1, otherwise the window's length.
	void makeUserLogin(const unsigned int &id);
	void makeRspUserLogin(const unsigned int &id);
	int makeMarketData(const unsigned int &sequenceNo, CFTDDepthMarketDataField *data);
	int getMarketData(unsigned int &sequenceNo, CFTDDepthMarketDataField *data);
	int makeForQuoteRsp(CFTDForQuoteRspField *data);
	int getForQuoteRsp(CFTDForQuoteRspField *data);

	// Append one field and its '^' at the window's end; false (and the record marked as
	// failed) when it does not fit or a text holds a separator.
	bool setLongField(const unsigned int &value);
	bool setDoubleField(const double &value);
	bool setStringField(const char *text);

	// Read the field at the cursor (an offset into the window) and move the cursor past
	// it. Numbers keep at most 63 characters and texts 511; an unset number (0xFF) reads
	// as the largest value; a missing field reads as 0, 0.0 or "".
	std::string getFieldAsString(int &cursor);
	int64_t getFieldAsLong(int &cursor);
	double getFieldAsDouble(int &cursor);

private:
	enum EFieldKind
	{
		FIELD_EMPTY,
		FIELD_UNSET,
		FIELD_TEXT,
	};
	// Finds the field at the cursor without copying it; the text is [*start, *start+*length).
	EFieldKind ScanField(int &cursor, bool numeric, const char **start, int *length);
	// A numeric field in place, cut to the characters a number keeps.
	EFieldKind ScanNumber(int &cursor, const char **text, int *length);
	// getFieldAsDouble with the rounding mode asked by the caller (true: to nearest).
	double ReadDoubleField(int &cursor, bool toNearest);
	void ReadString(int &cursor, char *member, int keep);
	int ReadInt(int &cursor);
	// A double member's value: within 1e-9 of zero, zero.
	double ReadDouble(int &cursor, bool toNearest);

	bool Fail();
	bool StartRecord();
	bool Append(const char *data, int length);
	bool AppendString(const char *text, size_t maxLength);
	bool AppendLogin(const char *prefix, unsigned int id);
	int EndRecord();

	bool m_failed; // a field of the record being written did not fit
};

#endif
