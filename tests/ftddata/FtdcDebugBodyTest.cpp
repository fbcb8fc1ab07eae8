// The debug printer: package bodies printed field by field as the catalogue defines them.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/CapturingLogger.h"
#include "datastruct/FieldSet.h"
#include "ftddata/FTDCDebug.h"
#include "ftddata/FtdData.h"
#include "ftddata/FtdPackageDefines.h"

namespace {

// The exact lines that open and close a printed body; tests compare text prefixes and suffixes
// with them.
const char START[] = "\tFTDC PACKAGE CONTENT START\n";
const char END[] = "\tFTDC PACKAGE CONTENT END\n";

// A package body assembled field by field, as a sender writes it.
class BodyBuilder
{
public:
	// Encodes the full wire size using the record type's own describer.
	template <typename Record>
	BodyBuilder &Add(const Record &record)
	{
		return AddAs(Record::m_Describe, &record, Record::m_Describe.m_nStreamSize);
	}
	// A field whose declared length is the given one, whatever its type's wire size.
	BodyBuilder &AddAs(const CFieldDescribe &d, const void *record, int length)
	{
		// The whole wire form is encoded first and then cut to length. A shorter length therefore
		// carries only the leading members, and a longer one is padded with zero bytes by resize.
		std::vector<char> wire(d.m_nStreamSize);
		d.StructToStream(static_cast<const char *>(record), wire.data());
		wire.resize(length);
		// The four-byte header is the field ID and then the length, each big-endian. For example,
		// ID 0x2488 with length 85 gives 24 88 00 55.
		m_bytes.push_back(static_cast<char>(d.m_FieldID >> 8));
		m_bytes.push_back(static_cast<char>(d.m_FieldID));
		m_bytes.push_back(static_cast<char>(length >> 8));
		m_bytes.push_back(static_cast<char>(length));
		m_bytes.insert(m_bytes.end(), wire.begin(), wire.end());
		return *this;
	}
	BodyBuilder &Raw(const std::string &bytes)
	{
		m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
		return *this;
	}

	// Wraps the bytes in a field set and runs the debug macro into a capturing logger. It checks
	// that every captured output has 7 as its first element, then returns the joined text.
	std::string Print(unsigned int tid)
	{
		CFieldSet set;
		set.SetData(m_bytes.data(), static_cast<int>(m_bytes.size()));
		CapturingLogger logger;
		FTDC_DEBUG_BODY(tid, &set, &logger);
		for (const auto &o : logger.outputs)
			EXPECT_EQ(o.first, 7);
		return logger.Text();
	}

private:
	std::vector<char> m_bytes;
};

// The search resumes one past each hit, so overlapping occurrences are counted too.
int Count(const std::string &text, const std::string &piece)
{
	int n = 0;
	for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1))
		n++;
	return n;
}

// Zero-fills the whole record so padding and unused text bytes encode the same way on every run.
template <typename Record>
Record Zeroed()
{
	Record r;
	memset(&r, 0, sizeof(r));
	return r;
}

}  // namespace

// Each member line is preceded by a newline and three tabs, so the count of that prefix must equal
// three times the member count. That means every member of every order is printed once.
TEST(FtdcDebugBody, PrintsEveryRecordOfAReturnBetweenItsOwnLines)
{
	CFTDOrderField orders[3];
	BodyBuilder body;
	for (int i = 0; i < 3; i++) {
		orders[i] = Zeroed<CFTDOrderField>();
		snprintf(orders[i].OrderRef, sizeof(orders[i].OrderRef), "ref%d", i + 1);
		orders[i].VolumeTotalOriginal = 10 * (i + 1);
		body.Add(orders[i]);
	}
	std::string text = body.Print(FTD_TID_RtnOrder);
	EXPECT_EQ(text.substr(0, strlen(START)), START);
	EXPECT_EQ(text.substr(text.size() - strlen(END)), END);
	EXPECT_EQ(Count(text, "\tFIELD [CFTDOrderField] START\n"), 3);
	EXPECT_EQ(Count(text, "\tFIELD [CFTDOrderField] END\n"), 3);
	EXPECT_EQ(Count(text, "\t\t\t[OrderRef][0][ref"), 3);
	size_t first = text.find("[OrderRef][0][ref1"), second = text.find("[OrderRef][0][ref2"),
	       third = text.find("[OrderRef][0][ref3");
	EXPECT_LT(first, second);
	EXPECT_LT(second, third);
	// In the expected lines the middle bracket is 0 for the text members and 2 for the integer
	// members.
	EXPECT_NE(text.find("\t\t\t[VolumeTotalOriginal][2][30]\n"), std::string::npos);
	EXPECT_EQ(Count(text, "\n\t\t\t["), 3 * CFTDOrderField::m_Describe.m_nTotalMember);
}

TEST(FtdcDebugBody, PrintsEachMemberOfAResponseAndItsRspInfo)
{
	CFTDRspInfoField info = Zeroed<CFTDRspInfoField>();
	info.ErrorID = 3;
	strcpy(info.ErrorMsg, "failed");
	CFTDSettlementRefField ref = Zeroed<CFTDSettlementRefField>();
	strcpy(ref.TradingDay, "20240102");
	ref.SettlementID = 1;
	std::string text = BodyBuilder().Add(ref).Add(info).Print(FTD_TID_RspDataDump);
	EXPECT_EQ(text, std::string(START) +
				"\tFIELD [CFTDSettlementRefField] START\n"
				"\t\t\t[TradingDay][0][20240102]\n"
				"\t\t\t[SettlementID][2][1]\n"
				"\tFIELD [CFTDSettlementRefField] END\n"
				"\tFIELD [CFTDRspInfoField] START\n"
				"\t\t\t[ErrorID][2][3]\n"
				"\t\t\t[ErrorMsg][0][failed]\n"
				"\tFIELD [CFTDRspInfoField] END\n" +
				END);
}

// For a TID with no package definition, the printer writes the TID as eight hex digits and stops
// without the END line.
TEST(FtdcDebugBody, UnknownTidPrintsTheNotFoundLineAndNoEnd)
{
	std::string text = BodyBuilder().Add(Zeroed<CFTDRspInfoField>()).Print(0x0002);
	EXPECT_EQ(text, std::string(START) + "\tCan't find package define [0x00000002]\n");
}

TEST(FtdcDebugBody, EmptyBodyPrintsOnlyStartAndEnd)
{
	EXPECT_EQ(BodyBuilder().Print(FTD_TID_RtnOrder), std::string(START) + END);
}

// Both TIDs are shared by two packages, and the printer uses the later one, which lists neither of
// the added records. So nothing is printed between START and END.
TEST(FtdcDebugBody, FieldsOutsideTheDefinitionAreSkipped)
{
	// A shared TID finds the later package: a parked-order-action answer read as the
	// trading-notice query, and a bank notice read as the account-opening return.
	std::string parked = BodyBuilder()
				     .Add(Zeroed<CFTDParkedOrderActionField>())
				     .Add(Zeroed<CFTDRspInfoField>())
				     .Print(0x8108);
	EXPECT_EQ(parked, std::string(START) + END);
	EXPECT_EQ(BodyBuilder().Add(Zeroed<CFTDRspTransferField>()).Print(0x18038),
		  std::string(START) + END);
	// An order insert with a RspInfo it does not list: only the input order is printed.
	std::string order = BodyBuilder()
				    .Add(Zeroed<CFTDInputOrderField>())
				    .Add(Zeroed<CFTDRspInfoField>())
				    .Print(FTD_TID_ReqOrderInsert);
	EXPECT_EQ(Count(order, "\tFIELD [CFTDInputOrderField] START\n"), 1);
	EXPECT_EQ(Count(order, "CFTDRspInfoField"), 0);
}

// The raw header is field ID 0 with length 0x55 = 85, but only "abc" follows. The walk stops
// there, and END is still written.
TEST(FtdcDebugBody, TruncatedLastRecordEndsTheWalkWithTheEndLine)
{
	CFTDRspInfoField info = Zeroed<CFTDRspInfoField>();
	info.ErrorID = 9;
	// A RspInfo record, then a header that declares 85 bytes of which only 3 follow.
	std::string text = BodyBuilder()
				   .Add(info)
				   .Raw(std::string("\x00\x00\x00\x55", 4) + "abc")
				   .Print(FTD_TID_RspError);
	EXPECT_EQ(Count(text, "\tFIELD [CFTDRspInfoField] START\n"), 1);
	EXPECT_EQ(Count(text, "[ErrorID][2][9]"), 1);
	EXPECT_EQ(text.substr(text.size() - strlen(END)), END);

	// A body that ends inside a record header.
	text = BodyBuilder().Add(info).Raw(std::string("\x00\x00", 2)).Print(FTD_TID_RspError);
	EXPECT_EQ(Count(text, "\tFIELD [CFTDRspInfoField] START\n"), 1);
	EXPECT_EQ(text.substr(text.size() - strlen(END)), END);
}

// AddAs with length 4 sends only ErrorID, so the printer shows ErrorMsg as empty.
TEST(FtdcDebugBody, ShortRecordPrintsMissingMembersAsZero)
{
	CFTDRspInfoField info = Zeroed<CFTDRspInfoField>();
	info.ErrorID = 5;
	strcpy(info.ErrorMsg, "gone");
	// Only the four bytes of ErrorID arrive.
	std::string text =
		BodyBuilder().AddAs(CFTDRspInfoField::m_Describe, &info, 4).Print(FTD_TID_RspError);
	EXPECT_NE(text.find("\t\t\t[ErrorID][2][5]\n\t\t\t[ErrorMsg][0][]\n"), std::string::npos);
}
