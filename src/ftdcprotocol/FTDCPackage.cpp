/*
 * Converts FTDC packages between the host-order header struct and the 20-byte big-endian wire
 * header that sits in the same buffer right in front of the body. To build one, PreparePackage
 * resets a reused package, the caller appends field records, and MakePackage counts them and
 * pushes the header in front. On receipt, ValidPackage parses the header into the struct and pops
 * it, leaving the window on the body. The struct is the state these steps share.
 */
#include "ftdcprotocol/FTDCPackage.h"

#include <string.h>

#include "datastruct/FieldIterator.h"
#include "utility/Logger.h"

// Most significant byte first: 0x1234 is written as 0x12 then 0x34.
static void Put16(char *p, uint16_t v)
{
	p[0] = static_cast<char>(v >> 8);
	p[1] = static_cast<char>(v);
}

static void Put32(char *p, uint32_t v)
{
	p[0] = static_cast<char>(v >> 24);
	p[1] = static_cast<char>(v >> 16);
	p[2] = static_cast<char>(v >> 8);
	p[3] = static_cast<char>(v);
}

// Read through unsigned char so that a byte above 0x7F does not sign-extend: bytes 0xFF 0x01 give
// 0xFF01.
static uint16_t Get16(const char *p)
{
	const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
	return static_cast<uint16_t>(u[0] << 8 | u[1]);
}

static uint32_t Get32(const char *p)
{
	const unsigned char *u = reinterpret_cast<const unsigned char *>(p);
	return static_cast<uint32_t>(u[0]) << 24 | static_cast<uint32_t>(u[1]) << 16 |
	       static_cast<uint32_t>(u[2]) << 8 | u[3];
}

CFTDCPackage::CFTDCPackage()
{
	memset(&m_FTDCHeader, 0, sizeof(m_FTDCHeader));
	m_FTDCHeader.Chain = FTDC_CHAIN_LAST;
}

CFTDCPackage *CFTDCPackage::CreatePackage(int reserve)
{
	CFTDCPackage *package = new CFTDCPackage;
	package->ConstructAllocate(FTDC_PACKAGE_MAX_SIZE, reserve);
	return package;
}

void CFTDCPackage::PreparePackage(uint32_t tid, unsigned char chain, unsigned char version)
{
	// AllocateMax before Truncate(0) resets the window from whatever a previous use left, so that
	// the body starts empty.
	AllocateMax();
	Truncate(0);
	memset(&m_FTDCHeader, 0, sizeof(m_FTDCHeader));
	m_FTDCHeader.Chain = chain;
	m_FTDCHeader.TransactionId = tid;
	m_FTDCHeader.Version = version;
}

void CFTDCPackage::PrepareResponse(CFTDCPackage *request, uint32_t tid, unsigned char chain,
				   unsigned char version)
{
	PreparePackage(tid, chain, version);
	// Copied after PreparePackage, which zeroes the whole header.
	m_FTDCHeader.RequestId = request->m_FTDCHeader.RequestId;
}

int CFTDCPackage::ValidPackage()
{
	if (Length() < FTDC_HEADER_LENGTH)
		return -1;
	const char *p = m_head;
	m_FTDCHeader.Version = static_cast<uint8_t>(p[0]);
	m_FTDCHeader.Chain = static_cast<uint8_t>(p[1]);
	m_FTDCHeader.SequenceSeries = Get16(p + 2);
	m_FTDCHeader.TransactionId = Get32(p + 4);
	m_FTDCHeader.SequenceNumber = Get32(p + 8);
	m_FTDCHeader.FieldCount = Get16(p + 12);
	m_FTDCHeader.FTDCContentLength = Get16(p + 14);
	m_FTDCHeader.RequestId = Get32(p + 16);
	// Computed in int, so the largest content length, 65535, gives 65555 without wrapping. With
	// content length 100 the window must be exactly 120 bytes; one byte more or fewer returns -2.
	int frameLength = m_FTDCHeader.FTDCContentLength + FTDC_HEADER_LENGTH;
	if (Length() != frameLength)
		return -2;
	Pop(FTDC_HEADER_LENGTH);
	return frameLength;
}

int CFTDCPackage::MakePackage()
{
	// Taken before the header is pushed, when the window is still the body alone.
	m_FTDCHeader.FTDCContentLength = static_cast<uint16_t>(Length());
	uint16_t count = 0;
	for (CFieldTypeIterator it(m_head, m_tail); !it.IsEnd(); it.Next())
		count++;
	m_FTDCHeader.FieldCount = count;

	// The header fields must all be final before this point, because Length counts the header once
	// it has been pushed.
	char *p = Push(FTDC_HEADER_LENGTH);
	if (p == nullptr)
		return -1;
	p[0] = static_cast<char>(m_FTDCHeader.Version);
	p[1] = static_cast<char>(m_FTDCHeader.Chain);
	Put16(p + 2, m_FTDCHeader.SequenceSeries);
	Put32(p + 4, m_FTDCHeader.TransactionId);
	Put32(p + 8, m_FTDCHeader.SequenceNumber);
	Put16(p + 12, m_FTDCHeader.FieldCount);
	Put16(p + 14, m_FTDCHeader.FTDCContentLength);
	Put32(p + 16, m_FTDCHeader.RequestId);
	return 0;
}

void CFTDCPackage::OutputHeader(CLogger *logger)
{
	logger->output(7, "\tFTDC PACKAGE HEADER\n");
	logger->output(7, "\tVersion[0X%02X],Chain[0X%02X],SequenceSeries[%d],", m_FTDCHeader.Version,
		       m_FTDCHeader.Chain, m_FTDCHeader.SequenceSeries);
	logger->output(7, "TransactionId[0X%08X],SequenceNumber[%d]\n", m_FTDCHeader.TransactionId,
		       m_FTDCHeader.SequenceNumber);
	logger->output(7, "\tFieldCount[%d],FTDCContentLength[%d],RequestId[%d]\n",
		       m_FTDCHeader.FieldCount, m_FTDCHeader.FTDCContentLength, m_FTDCHeader.RequestId);
}
