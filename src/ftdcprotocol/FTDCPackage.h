// An FTDC package: a 20-byte big-endian header (kind, series and number, request id) in
// front of a body of field records. The window is the body; the header is written into or
// read from the room in front of it. Reused: PreparePackage starts it afresh in the same
// buffer. One thread at a time; a received package is valid only during its delivery.
#ifndef ORVEX_FTDCPROTOCOL_FTDCPACKAGE_H
#define ORVEX_FTDCPROTOCOL_FTDCPACKAGE_H

#include <stdint.h>

#include "datastruct/FieldSet.h"

class CLogger;

const int FTDC_HEADER_LENGTH = 20;
// Body room of every package the system builds.
const int FTDC_PACKAGE_MAX_SIZE = 4000;
const unsigned char FTDC_CHAIN_LAST = 'L';

// Header fields in host order, in wire order and widths.
struct TFTDCHeader
{
	uint8_t Version;
	uint8_t Chain;
	uint16_t SequenceSeries;
	uint32_t TransactionId;
	uint32_t SequenceNumber;
	uint16_t FieldCount;
	uint16_t FTDCContentLength;
	uint32_t RequestId;
};

class CFTDCPackage : public CFieldSet
{
public:
	CFTDCPackage();

	// A package with a 4000-byte body behind reserve bytes; the caller owns it.
	static CFTDCPackage *CreatePackage(int reserve);

	// Empty body right behind the reserve, header zeroed, then kind, chain and version set.
	void PreparePackage(uint32_t tid, unsigned char chain, unsigned char version);
	// As PreparePackage, echoing the request's RequestId.
	void PrepareResponse(CFTDCPackage *request, uint32_t tid, unsigned char chain,
			     unsigned char version);

	int GetActiveID() override { return m_FTDCHeader.SequenceSeries; }
	// -1 under 20 bytes; -2 when the window is not exactly header + FTDCContentLength;
	// else reads the header, leaves the window on the body and returns the frame length.
	int ValidPackage() override;
	// Counts the records, then pushes the header; -1 when it does not fit.
	int MakePackage() override;

	void OutputHeader(CLogger *logger);

	uint32_t GetTID() const { return m_FTDCHeader.TransactionId; }
	uint32_t GetRequestId() const { return m_FTDCHeader.RequestId; }
	void SetRequestId(uint32_t requestId) { m_FTDCHeader.RequestId = requestId; }

	TFTDCHeader m_FTDCHeader;
};

#endif
