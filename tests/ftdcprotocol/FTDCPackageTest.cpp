/*
 * Checks the FTDC package codec byte by byte. Building a package writes the 20-byte big-endian
 * header in front of its records. Receiving one checks the announced content length against the
 * bytes that arrived, then leaves the window on the body alone. Preparing again reuses the same
 * buffer with a cleared header. Received frames are loaded through Receive, which mimics the layer
 * below, and a last test covers the compression package's two-byte header of upper-layer id and
 * method.
 */
#include <string.h>

#include <memory>

#include <gtest/gtest.h>

#include "compressprotocol/CompressPackage.h"
#include "ftdcprotocol/FTDCPackage.h"
#include "support/CapturingLogger.h"
#include "support/Hex.h"

namespace {

// Receives hex bytes into a package the way the layer below hands them over: the window
// covers exactly the frame.
void Receive(CPackage &package, const std::string &hex)
{
	// ConstructAllocate with no room ahead of the window, then AllocateMax over all of it, gives a
	// window the exact size of the frame, so ValidPackage sees only these bytes; with no bytes
	// nothing is copied.
	std::vector<unsigned char> bytes = FromHex(hex);
	package.ConstructAllocate(static_cast<int>(bytes.size()), 0);
	char *p = package.AllocateMax();
	if (!bytes.empty())
		memcpy(p, bytes.data(), bytes.size());
}

TEST(FTDCPackage, HeaderIsWrittenBigEndianInWireOrder)
{
	// The CreatePackage argument is the room kept ahead of the body for the header; the tests
	// below show 1000 bytes of it in the buffer, and that 20 is enough while 19 is not.
	std::unique_ptr<CFTDCPackage> p(CFTDCPackage::CreatePackage(155));
	p->PreparePackage(0x3000, 'L', 12);
	p->SetRequestId(7);
	p->m_FTDCHeader.SequenceSeries = 1;
	p->m_FTDCHeader.SequenceNumber = 5;
	char *body = p->AllocField(0x0102, 10); // one record of 4 + 10 = 14 bytes
	memset(body, 0, 10);
	ASSERT_EQ(p->MakePackage(), 0);
	// version 0C, chain 4C, series 0001, TID 00003000, number 00000005, one field 0001,
	// content 000E, request 00000007
	EXPECT_EQ(ToHex(p->Address(), 20),
		  "0C 4C 00 01 00 00 30 00 00 00 00 05 00 01 00 0E 00 00 00 07");
	// Length after MakePackage counts header and body: 20 + (4 + 10) = 34.
	EXPECT_EQ(p->Length(), 34);
}

TEST(FTDCPackage, MakePackageCountsRecordsByTheirLengths)
{
	std::unique_ptr<CFTDCPackage> empty(CFTDCPackage::CreatePackage(20));
	empty->PreparePackage(1, 'L', 12);
	ASSERT_EQ(empty->MakePackage(), 0);
	EXPECT_EQ(empty->m_FTDCHeader.FieldCount, 0);
	// An empty package is the 20-byte header alone.
	EXPECT_EQ(empty->Length(), 20);

	std::unique_ptr<CFTDCPackage> two(CFTDCPackage::CreatePackage(20));
	two->PreparePackage(1, 'L', 12);
	two->AllocField(1, 10);
	two->AllocField(2, 0);
	ASSERT_EQ(two->MakePackage(), 0);
	EXPECT_EQ(two->m_FTDCHeader.FieldCount, 2);
	// The content length sums whole records, (4 + 10) + (4 + 0) = 18, and FieldCount counts the
	// zero-length record too.
	EXPECT_EQ(two->m_FTDCHeader.FTDCContentLength, 18);

	std::unique_ptr<CFTDCPackage> cramped(CFTDCPackage::CreatePackage(19));
	cramped->PreparePackage(1, 'L', 12);
	// With 19 bytes ahead of the body the 20-byte header cannot be written, so MakePackage returns
	// -1.
	EXPECT_EQ(cramped->MakePackage(), -1);
}

TEST(FTDCPackage, ValidPackageChecksLengthAgainstHeader)
{
	// Announces series 3, TID 0x3001, number 9, one field, content length 4 and request 42; each
	// case appends a body to it.
	const std::string header4 = "0C 4C 00 03 00 00 30 01 00 00 00 09 00 01 00 04 00 00 00 2A";
	struct
	{
		const char *name;
		std::string hex;
		int result;
	} cases[] = {
		{"19 bytes", header4.substr(0, 19 * 3 - 1), -1},
		{"body one byte too long", header4 + " 00 01 00 00 FF", -2},
		{"body one byte short", header4 + " 00 01 00", -2},
		{"exact", header4 + " 00 01 00 00", 24},
	};
	// -1 means shorter than a header (19 * 3 - 1 hex characters are 19 bytes). -2 means a body
	// longer or shorter than announced. A valid frame returns its whole size, 20 + 4.
	for (const auto &c : cases) {
		CFTDCPackage p;
		Receive(p, c.hex);
		EXPECT_EQ(p.ValidPackage(), c.result) << c.name;
	}

	CFTDCPackage p;
	Receive(p, header4 + " 00 01 00 00");
	ASSERT_EQ(p.ValidPackage(), 24);
	// Once valid, the window covers the body only, and GetActiveID yields the series field, 3.
	EXPECT_EQ(p.Length(), 4);
	EXPECT_EQ(ToHex(p.Address(), 4), "00 01 00 00");
	EXPECT_EQ(p.GetActiveID(), 3);
	EXPECT_EQ(p.GetTID(), 0x3001u);
	EXPECT_EQ(p.m_FTDCHeader.SequenceNumber, 9u);
	EXPECT_EQ(p.GetRequestId(), 42u);
}

TEST(FTDCPackage, PrepareStartsAfreshInTheSameBuffer)
{
	std::unique_ptr<CFTDCPackage> p(CFTDCPackage::CreatePackage(1000));
	p->PreparePackage(0x3000, 'L', 12);
	p->SetRequestId(9);
	p->m_FTDCHeader.SequenceSeries = 4;
	p->AllocField(1, 8);
	p->MakePackage();
	CPackageBuffer *buffer = p->GetBuffer();

	p->PreparePackage(0x4000, 'C', 11);
	EXPECT_EQ(p->GetBuffer(), buffer);
	// The window is empty again and starts after the 1000 bytes kept for the header, in the same
	// buffer.
	EXPECT_EQ(p->Length(), 0);
	EXPECT_EQ(p->Address(), buffer->Data() + 1000);
	const TFTDCHeader &h = p->m_FTDCHeader;
	EXPECT_EQ(h.Version, 11);
	EXPECT_EQ(h.Chain, 'C');
	EXPECT_EQ(h.TransactionId, 0x4000u);
	// The sum is zero only if every other header field was cleared.
	EXPECT_EQ(h.SequenceSeries + h.SequenceNumber + h.FieldCount + h.FTDCContentLength + h.RequestId, 0u);

	CFTDCPackage response;
	response.ConstructAllocate(100, 20);
	p->SetRequestId(77);
	// PrepareResponse carries the request's id, 77, over to the response.
	response.PrepareResponse(p.get(), 0x4001, 'L', 12);
	EXPECT_EQ(response.GetRequestId(), 77u);
}

TEST(FTDCPackage, OutputHeaderWritesFourLinesAtLevel7)
{
	CFTDCPackage p;
	p.ConstructAllocate(10, 20);
	p.PreparePackage(0x3000, 'L', 12);
	p.SetRequestId(7);
	CapturingLogger logger;
	p.OutputHeader(&logger);
	// Four writes reach the logger: Version, Chain and TID print in hex, the other fields in
	// decimal.
	ASSERT_EQ(logger.outputs.size(), 4u);
	EXPECT_EQ(logger.Text(), "\tFTDC PACKAGE HEADER\n"
				 "\tVersion[0X0C],Chain[0X4C],SequenceSeries[0],"
				 "TransactionId[0X00003000],SequenceNumber[0]\n"
				 "\tFieldCount[0],FTDCContentLength[0],RequestId[7]\n");
}

TEST(CompressPackage, HeaderNamesUpperLayerAndMethod)
{
	CCompressPackage out;
	out.ConstructAllocate(3, 2);
	memcpy(out.AllocateMax(), "abc", 3);
	out.m_chUpperID = 1;
	out.m_chMethod = CRP_METHOD_ZERORUN;
	// MakePackage puts upper id 1 and the method byte, 03 here, into the two reserved bytes ahead
	// of the body.
	ASSERT_EQ(out.MakePackage(), 0);
	EXPECT_EQ(ToHex(out.Address(), out.Length()), "01 03 61 62 63");
	EXPECT_EQ(out.MakePackage(), -1); // no room left for a second header

	CCompressPackage in;
	Receive(in, "01 00 0C 4C");
	// ValidPackage returns the whole size, 4, and moves the window past the two-byte header.
	EXPECT_EQ(in.ValidPackage(), 4);
	EXPECT_EQ(in.GetActiveID(), 1);
	EXPECT_EQ(in.m_chMethod, CRP_METHOD_PLAIN);
	EXPECT_EQ(ToHex(in.Address(), in.Length()), "0C 4C");

	CCompressPackage tooShort;
	Receive(tooShort, "01");
	// A single byte cannot hold the header, so -1.
	EXPECT_EQ(tooShort.ValidPackage(), -1);
}

} // namespace
